/*
 * Runs backtests: run_backtest steps one Portfolio through the price series, asking the strategy
 * for weights at each bar and then trading and recording a return at that bar's prices, and
 * sweep_equal_weight spreads independent runs over parallel_map.
 */
#include "portfolio/strategy.h"

#include "parallel/worker_pool.h"

namespace tessarin {

std::vector<TargetWeight> EqualWeight::compute_weights(size_t, std::span<const PricePair> bar, const Portfolio&) {
  std::vector<TargetWeight> weights;
  weights.reserve(bar.size());
  // With m pairs each weight is 1/m, e.g. 0.25 for four pairs; an empty bar yields no entries.
  const double w = 1.0 / static_cast<double>(bar.size());
  for (const auto& [symbol, price] : bar) weights.emplace_back(symbol, w);
  return weights;
}

BacktestResult run_backtest(Strategy& strategy, const PriceSeries& price_series, int64_t initial_cash,
                            const CostModel& cost_model, double periods_per_year, double risk_free) {
  BacktestResult result{Portfolio(initial_cash, cost_model), std::nullopt};
  for (size_t i = 0; i < price_series.size(); ++i) {
    const PriceBar& bar = price_series[i];
    // The strategy sees the portfolio before this bar's trades, so its weights cannot depend on
    // the rebalance they drive.
    const std::vector<TargetWeight> weights = strategy.compute_weights(i, bar, result.portfolio);
    const PriceTable prices = make_price_table(bar);
    result.portfolio.rebalance_simple_from_price_map(weights, prices);
    result.portfolio.record_return_from_price_map(prices);
  }
  result.metrics = compute_metrics(result.portfolio.returns(), periods_per_year, risk_free);
  return result;
}

std::vector<std::optional<Metrics>> sweep_equal_weight(size_t n_params, const PriceSeries& price_series,
                                                       int64_t initial_cash, double periods_per_year,
                                                       double risk_free, size_t threads) {
  return parallel_map(
      n_params,
      [&](size_t) {
        EqualWeight strategy;
        return run_backtest(strategy, price_series, initial_cash, CostModel::zero(), periods_per_year, risk_free)
            .metrics;
      },
      threads);
}

}  // namespace tessarin
