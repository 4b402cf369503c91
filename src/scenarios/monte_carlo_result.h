// MonteCarloResult: the outcome of one Monte Carlo valuation. It owns every
// simulated terminal price, in path order, and the summary built from them,
// and answers quantile and probability questions about them.
#ifndef TESSARIN_SCENARIOS_MONTE_CARLO_RESULT_H_
#define TESSARIN_SCENARIOS_MONTE_CARLO_RESULT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scenarios/summary.h"

namespace tessarin::scenarios {

inline constexpr std::string_view kSimpleGbmMethod = "Simple GBM";
inline constexpr std::string_view kAdvancedMethod = "Advanced Multi-Driver";

struct MonteCarloResult {
  std::string ticker;
  std::string method;  // kSimpleGbmMethod or kAdvancedMethod
  std::vector<double> terminal_prices;
  McSummary summary;
  double horizon_years = 0.0;
  double current_price = 0.0;

  double mean_price() const { return summary.mean_price; }
  double median_price() const { return summary.median_price; }
  double p10_price() const { return summary.p10; }
  double p90_price() const { return summary.p90; }
  double implied_median_annual_return() const { return summary.implied_median_annual_return; }

  double quantile(double q) const { return quantile_nearest_rank(terminal_prices, q); }
  double prob_above(double level) const { return scenarios::prob_above(terminal_prices, level); }
  std::vector<double> as_log_returns() const { return scenarios::as_log_returns(terminal_prices, current_price); }
};

// The result of `prices`, with its summary; an absent bull or bear price is
// current_price × kBullMultiple or × kBearMultiple.
MonteCarloResult assemble_result(std::string ticker, std::string_view method, std::vector<double> prices,
                                 int64_t n_paths, double horizon, double current_price, double hurdle_rate,
                                 std::optional<double> bull_price, std::optional<double> bear_price);

}  // namespace tessarin::scenarios

#endif  // TESSARIN_SCENARIOS_MONTE_CARLO_RESULT_H_
