/*
 * Builds a MonteCarloResult from a finished price vector: the summary is computed first, then the
 * prices are moved into the result.
 */
#include "scenarios/monte_carlo_result.h"

#include <utility>

namespace tessarin::scenarios {

MonteCarloResult assemble_result(std::string ticker, std::string_view method, std::vector<double> prices,
                                 int64_t n_paths, double horizon, double current_price, double hurdle_rate,
                                 std::optional<double> bull_price, std::optional<double> bear_price) {
  MonteCarloResult r;
  r.ticker = std::move(ticker);
  r.method = std::string(method);
  // build_summary reads prices before the move below, so swapping the two steps would summarise an
  // emptied vector. With current_price 50 and no bull or bear price, the defaults are about 55 and
  // 40.5.
  r.summary = build_summary(prices, n_paths, horizon, current_price, hurdle_rate,
                            bull_price.value_or(current_price * kBullMultiple),
                            bear_price.value_or(current_price * kBearMultiple));
  r.terminal_prices = std::move(prices);
  r.horizon_years = horizon;
  r.current_price = current_price;
  return r;
}

}  // namespace tessarin::scenarios
