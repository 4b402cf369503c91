// The strategy backtest: a Strategy turns each bar's prices and the current
// portfolio into target weights, and run_backtest drives one Portfolio
// through a price series with it. EqualWeight holds every priced symbol at
// equal weight; sweep_equal_weight runs many EqualWeight backtests on the
// process-wide worker pool.
//
// A run owns its portfolio; a sweep's runs share only the read-only price
// series and write their own result slots, so results never depend on the
// number of threads or on scheduling.
#ifndef TESSARIN_PORTFOLIO_STRATEGY_H_
#define TESSARIN_PORTFOLIO_STRATEGY_H_

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "portfolio/cost_model.h"
#include "portfolio/metrics.h"
#include "portfolio/portfolio.h"

namespace tessarin {

// One bar: (symbol, price in cents) pairs; a later pair for a symbol wins.
using PriceBar = std::vector<PricePair>;
using PriceSeries = std::vector<PriceBar>;

class Strategy {
 public:
  virtual ~Strategy() = default;
  // Target weights for bar `index` (from 0) given its prices and the portfolio
  // as it stands before the bar's rebalance.
  virtual std::vector<TargetWeight> compute_weights(size_t index, std::span<const PricePair> bar,
                                                    const Portfolio& portfolio) = 0;
};

// Every pair of the bar, in the bar's order, at weight 1/m for m pairs (a
// symbol listed twice gets two entries). No state.
class EqualWeight final : public Strategy {
 public:
  std::vector<TargetWeight> compute_weights(size_t index, std::span<const PricePair> bar,
                                            const Portfolio& portfolio) override;
};

struct BacktestResult {
  Portfolio portfolio;
  std::optional<Metrics> metrics;
};

// Per bar: the strategy's weights, rebalance_simple at the bar's prices, then
// the period's return at the same prices.
BacktestResult run_backtest(Strategy& strategy, const PriceSeries& price_series, int64_t initial_cash,
                            const CostModel& cost_model, double periods_per_year, double risk_free);

// n_params EqualWeight runs with the zero cost model, on at most `threads`
// threads of the worker pool (0: default_parallelism()); element i is run i's
// metrics. The index does not parametrize the run yet, so all are equal.
std::vector<std::optional<Metrics>> sweep_equal_weight(size_t n_params, const PriceSeries& price_series,
                                                       int64_t initial_cash, double periods_per_year,
                                                       double risk_free, size_t threads = 0);

}  // namespace tessarin

#endif  // TESSARIN_PORTFOLIO_STRATEGY_H_
