// The weight-schedule backtest: a Portfolio rebalanced period by period to
// target weights computed elsewhere, filled by a FillPolicy, guarded by
// optional protective stops and trade caps per rebalance, day and month.
//
// A run is a pure function of its inputs: it owns its portfolio, its cap
// counters and its stop trackers, and drops them when it returns. Malformed
// inputs give the empty result; a held symbol without a price gives the
// unpriced result. Neither is an error of the core.
//
// Timing: the weights of period k trade in period k (at its close, or at the
// next bar's open or typical price); stops, returns, holdings and equity are
// measured at period k's close.
#ifndef TESSARIN_BACKTEST_WEIGHT_BACKTEST_H_
#define TESSARIN_BACKTEST_WEIGHT_BACKTEST_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backtest/bar_prices.h"
#include "backtest/stop_tracker.h"
#include "portfolio/cost_model.h"
#include "portfolio/metrics.h"
#include "portfolio/portfolio.h"
#include "types.h"

namespace tessarin {

// One list of (symbol, value) pairs per period: weights, or returns.
using WeightRow = std::vector<SymbolWeight>;
using WeightSchedule = std::vector<WeightRow>;
using BarSchedule = std::vector<BarRow>;

// Everything optional; absent means "not set".
struct BacktestBridgeOptions {
  // Portfolio constraints, copied into the run's portfolio.
  std::optional<int64_t> quantity_step;
  std::optional<int64_t> min_order_value;
  std::optional<int64_t> max_order_value;
  std::optional<double> no_trade_band_bps;
  std::optional<uint64_t> max_trades_per_rebalance;
  // Period caps; each needs its ordinals to be in force.
  std::optional<uint64_t> max_trades_per_day;
  std::optional<uint64_t> max_trades_per_month;
  std::optional<int64_t> max_traded_value_per_month;  // cents
  std::optional<StopConfig> stop_cfg;
  std::optional<std::vector<int64_t>> period_day_ordinal;
  std::optional<std::vector<int64_t>> period_month_ordinal;
  // Used by the next-bar policies instead of the following period's bars.
  std::optional<BarSchedule> fill_schedule;
};

struct BacktestStopEvent {
  size_t period_index = 0;
  Symbol symbol;
  int64_t trigger_price = 0;  // the stop level
  int64_t exit_price = 0;     // the close it was crossed at
  StopReason reason = StopReason::kFixed;

  friend bool operator==(const BacktestStopEvent&, const BacktestStopEvent&) = default;
};

enum class PriceStage { kFill, kClose };

struct UnpricedHolding {
  size_t period_index = 0;
  Symbol symbol;
  PriceStage stage = PriceStage::kFill;

  friend bool operator==(const UnpricedHolding&, const UnpricedHolding&) = default;
};

// "unpriced holding {symbol} at period {k} (fill|close)".
std::string unpriced_holding_text(const UnpricedHolding& u);

struct BacktestBridgeResult {
  std::optional<Metrics> metrics;
  std::vector<double> returns;
  std::vector<int64_t> equity_curve;  // initial cash, then the equity at each close
  std::vector<WeightRow> holdings;    // per period, sorted by symbol
  std::vector<WeightRow> symbol_returns;  // per period, sorted by symbol
  std::vector<BacktestStopEvent> stop_events;
  std::vector<size_t> skipped_rebalances;
  std::optional<UnpricedHolding> unpriced;
  int64_t final_cash = 0;
};

// Runs the backtest; `periods_per_year` and `risk_free` go to compute_metrics.
BacktestBridgeResult backtest_weights_with_options(const WeightSchedule& weight_schedule,
                                                   const BarSchedule& price_schedule, int64_t initial_cash,
                                                   const CostModel& cost_model, FillPolicy fill_policy,
                                                   const BacktestBridgeOptions& options, double periods_per_year,
                                                   double risk_free);

}  // namespace tessarin

#endif  // TESSARIN_BACKTEST_WEIGHT_BACKTEST_H_
