/*
 * Runs a weight-schedule backtest. Inputs are checked first; then a Run drives a Portfolio one
 * period at a time. Each period records per-symbol close-to-close returns, sets the day and month
 * caps, rebalances at the fill policy's prices, applies stops at the close, and appends holdings
 * and equity. Run gathers everything in its own result. When a period fails, the entry point
 * discards that result and returns the empty result carrying only the unpriced holding. PeriodCaps
 * must set its budgets before each rebalance and record the rebalance's orders after it.
 */
#include "backtest/weight_backtest.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "saturating.h"

namespace tessarin {
namespace {

bool by_symbol(const SymbolWeight& a, const SymbolWeight& b) { return a.first < b.first; }

// Rows usually arrive in symbol order already (bars listed alphabetically, the
// position table's order), and a stable sort allocates a buffer on every call.
void sort_by_symbol(WeightRow& row) {
  // Stable, so duplicate symbols keep their input order.
  if (!std::is_sorted(row.begin(), row.end(), by_symbol)) std::stable_sort(row.begin(), row.end(), by_symbol);
}

bool valid_bar(const BarPrices& b) {
  // Only high >= low and non-negative prices are required; one bad bar anywhere makes the whole
  // run return the empty result.
  return b.high >= b.low && b.open >= 0 && b.high >= 0 && b.low >= 0 && b.close >= 0;
}

template <class T>
bool length_matches(const std::optional<std::vector<T>>& v, size_t n) {
  // An absent option fits any length; a present one needs one entry per period.
  return !v || v->size() == n;
}

bool inputs_valid(const WeightSchedule& weights, const BarSchedule& prices, int64_t initial_cash,
                  const BacktestBridgeOptions& options) {
  const size_t n = weights.size();
  // Zero or negative cash, or a price schedule whose length differs from the weights', rejects the
  // run.
  if (initial_cash <= 0 || prices.size() != n) return false;
  if (!length_matches(options.period_day_ordinal, n) || !length_matches(options.period_month_ordinal, n) ||
      !length_matches(options.fill_schedule, n)) {
    return false;
  }
  for (const WeightRow& row : weights) {
    for (const auto& [symbol, w] : row) {
      // A NaN or infinite weight anywhere rejects the run.
      if (!std::isfinite(w)) return false;
    }
  }
  for (const BarRow& row : prices) {
    for (const auto& [symbol, bar] : row) {
      if (!valid_bar(bar)) return false;
    }
  }
  return true;
}

// The equity curve holds only the starting cash; there are no returns, holdings or metrics.
BacktestBridgeResult empty_result(int64_t initial_cash) {
  BacktestBridgeResult r;
  r.equity_curve = {initial_cash};
  r.final_cash = initial_cash;
  return r;
}

// The trade and notional budgets of the day and month caps. Counts are of the
// orders a rebalance planned after every filter, at their reference prices.
class PeriodCaps {
 public:
  // Each cap is in force only when both its limit and the ordinals it counts by are given, so a
  // day cap without period_day_ordinal is ignored.
  explicit PeriodCaps(const BacktestBridgeOptions& o)
      : options_(o),
        day_on_(o.max_trades_per_day && o.period_day_ordinal),
        month_trades_on_(o.max_trades_per_month && o.period_month_ordinal),
        month_value_on_(o.max_traded_value_per_month && o.period_month_ordinal) {}

  bool in_force() const { return day_on_ || month_trades_on_ || month_value_on_; }

  // Restarts the counters on a new day or month and sets the portfolio's caps
  // for period k's rebalance.
  void begin_period(size_t k, Portfolio& p) {
    if (day_on_) {
      const int64_t day = (*options_.period_day_ordinal)[k];
      // Counters reset whenever the ordinal differs from the previous period's, so ordinals need
      // not increase; a day ordinal that comes back to an earlier value starts a fresh count.
      if (!last_day_ || day != *last_day_) day_count_ = 0;
      last_day_ = day;
    }
    if (month_trades_on_ || month_value_on_) {
      const int64_t month = (*options_.period_month_ordinal)[k];
      if (!last_month_ || month != *last_month_) {
        month_count_ = 0;
        month_notional_ = 0;
      }
      last_month_ = month;
    }
    // The budget is the smallest of the per-rebalance limit and each period cap's remainder. For
    // example, per-rebalance 10 and a day cap of 5 with 3 orders already recorded give min(10, 2)
    // = 2.
    std::optional<uint64_t> budget = options_.max_trades_per_rebalance;
    auto add_budget = [&](uint64_t b) { budget = budget ? std::min(*budget, b) : b; };
    // The count is clamped to the cap first so the unsigned subtraction cannot wrap.
    if (day_on_) add_budget(*options_.max_trades_per_day - std::min(day_count_, *options_.max_trades_per_day));
    if (month_trades_on_) {
      add_budget(*options_.max_trades_per_month - std::min(month_count_, *options_.max_trades_per_month));
    }
    // Stays 0 when the monthly value cap is off or spent; a spent cap also forces a trade budget
    // of 0.
    int64_t notional_cap = 0;
    if (month_value_on_) {
      const int64_t limit = *options_.max_traded_value_per_month;
      if (month_notional_ >= limit) {
        add_budget(0);
      } else {
        // For example, a limit of 1,000,000 with 250,000 already traded leaves 750,000 for this
        // rebalance.
        notional_cap = sat_sub(limit, month_notional_);
      }
    }
    p.max_trades_per_rebalance = budget;
    p.max_rebalance_notional = notional_cap;
  }

  void record(const Portfolio& p) {
    // Saturating adds keep long runs from wrapping the counters.
    day_count_ = sat_add(day_count_, p.last_rebalance_order_count());
    month_count_ = sat_add(month_count_, p.last_rebalance_order_count());
    month_notional_ = sat_add(month_notional_, p.last_rebalance_notional());
  }

 private:
  // Held by reference, so the options must outlive the caps.
  const BacktestBridgeOptions& options_;
  const bool day_on_;
  const bool month_trades_on_;
  const bool month_value_on_;
  uint64_t day_count_ = 0;
  uint64_t month_count_ = 0;
  int64_t month_notional_ = 0;
  std::optional<int64_t> last_day_;
  std::optional<int64_t> last_month_;
};

// Each symbol's price under `policy`; a later entry for a symbol wins.
PriceTable price_table(FillPolicy policy, const BarRow& bars) {
  PriceTable t;
  t.reserve(bars.size());
  for (const auto& [symbol, bar] : bars) t.insert_or_assign(symbol, fill_price_of(policy, bar));
  return t;
}

// Simple close-to-close return of each symbol against the previous period's closes. It is NaN on
// period 0, for a symbol with no previous close, or when either price is below 1. For example, a
// previous close of 200 and a close of 210 give 10 / 200 = 0.05.
WeightRow symbol_returns(const BarRow& bars, const PriceTable* previous) {
  WeightRow out;
  out.reserve(bars.size());
  for (const auto& [symbol, bar] : bars) {
    double r = std::numeric_limits<double>::quiet_NaN();
    if (previous != nullptr) {
      const auto prev = lookup_price(*previous, symbol);
      if (prev && *prev >= 1 && bar.close >= 1) {
        r = static_cast<double>(sat_sub(bar.close, *prev)) / static_cast<double>(*prev);
      }
    }
    out.emplace_back(symbol, r);
  }
  sort_by_symbol(out);
  return out;
}

class Run {
 public:
  Run(const WeightSchedule& weights, const BarSchedule& prices, int64_t initial_cash, const CostModel& cost,
      FillPolicy policy, const BacktestBridgeOptions& options)
      : weights_(weights),
        prices_(prices),
        policy_(policy),
        options_(options),
        portfolio_(initial_cash, cost),
        caps_(options),
        stops_on_(options.stop_cfg && options.stop_cfg->any_on()) {
    // Only options that are set override the portfolio's own values.
    if (options.quantity_step) portfolio_.quantity_step = *options.quantity_step;
    if (options.min_order_value) portfolio_.min_order_value = *options.min_order_value;
    if (options.max_order_value) portfolio_.max_order_value = *options.max_order_value;
    if (options.no_trade_band_bps) portfolio_.no_trade_band_bps = *options.no_trade_band_bps;
    portfolio_.max_trades_per_rebalance = options.max_trades_per_rebalance;
  }

  // False when a held symbol lacked a price; result_.unpriced then says where.
  bool period(size_t k) {
    // Closes always come from the signal bar whatever the fill policy; returns, stops, holdings
    // and equity are all measured on them.
    PriceTable closes = price_table(FillPolicy::SignalBarClose, prices_[k]);
    result_.symbol_returns.push_back(symbol_returns(prices_[k], k == 0 ? nullptr : &previous_closes_));
    // The caps must be set before this period's rebalance reads them.
    if (caps_.in_force()) caps_.begin_period(k, portfolio_);
    if (!rebalance(k, closes)) return false;
    if (stops_on_) apply_stops(k, closes);
    // A holding without a close, even one just filled at a next-bar price, stops the run before
    // any return is recorded.
    if (auto held = portfolio_.unpriced_holding_from_price_map(closes)) {
      result_.unpriced = UnpricedHolding{k, *held, PriceStage::kClose};
      return false;
    }
    portfolio_.record_return_from_price_map(closes);
    result_.holdings.push_back(portfolio_.current_weights_from_price_map(closes));
    sort_by_symbol(result_.holdings.back());
    // record_return has just valued the portfolio at these closes.
    result_.equity_curve.push_back(portfolio_.equity_curve().back());
    // Moved only after this period's last use, so period k + 1 measures its returns against these
    // closes.
    previous_closes_ = std::move(closes);
    return true;
  }

  BacktestBridgeResult finish(double periods_per_year, double risk_free) {
    result_.returns = portfolio_.returns();
    result_.metrics = compute_metrics(result_.returns, periods_per_year, risk_free);
    result_.final_cash = portfolio_.cash();
    return std::move(result_);
  }

  void start(int64_t initial_cash) { result_.equity_curve = {initial_cash}; }
  const std::optional<UnpricedHolding>& unpriced() const { return result_.unpriced; }

 private:
  // The bars period k fills against, or null when its rebalance is skipped.
  const BarRow* fill_bars(size_t k) const {
    // Next-bar policies use fill_schedule row k when it is given, where an empty row skips the
    // rebalance. Otherwise they use period k + 1's bars, so the last period never rebalances; with
    // 10 periods, period 9 is skipped.
    if (policy_ == FillPolicy::SignalBarClose) return &prices_[k];
    if (options_.fill_schedule) {
      const BarRow& row = (*options_.fill_schedule)[k];
      return row.empty() ? nullptr : &row;
    }
    return k + 1 < prices_.size() ? &prices_[k + 1] : nullptr;
  }

  bool rebalance(size_t k, const PriceTable& closes) {
    const BarRow* bars = fill_bars(k);
    if (bars == nullptr) {
      // A skip is not a failure: the period still records returns, holdings and equity at its
      // closes.
      result_.skipped_rebalances.push_back(k);
      return true;
    }
    // Filling at the signal bar's close prices against the period's closes as they are.
    PriceTable other;
    // other is built only for next-bar policies; SignalBarClose reuses the closes table.
    const PriceTable& fills =
        policy_ == FillPolicy::SignalBarClose ? closes : (other = price_table(policy_, *bars));
    // Checked before trading, so a holding without a fill price stops the run at the fill stage.
    if (auto held = portfolio_.unpriced_holding_from_price_map(fills)) {
      result_.unpriced = UnpricedHolding{k, *held, PriceStage::kFill};
      return false;
    }
    portfolio_.rebalance_simple_from_price_map(weights_[k], fills);
    if (caps_.in_force()) caps_.record(portfolio_);
    return true;
  }

  void apply_stops(size_t k, const PriceTable& closes) {
    const StopConfig& cfg = *options_.stop_cfg;
    struct Holding {
      int direction;
      Symbol symbol;
      int64_t close;
    };
    // Flat positions and those without a close of at least 1 are left out, so no tracker is kept
    // for them.
    std::vector<Holding> holdings;
    for (const auto& [symbol, position] : portfolio_.positions()) {
      if (position.quantity == 0) continue;
      const auto close = lookup_price(closes, symbol);
      if (close && *close >= 1) holdings.push_back({position.quantity > 0 ? 1 : -1, symbol, *close});
    }
    // Trackers of symbols no longer held are dropped, so a later re-entry starts fresh.
    std::erase_if(trackers_, [&](const auto& entry) {
      return std::none_of(holdings.begin(), holdings.end(), [&](const Holding& h) { return h.symbol == entry.first; });
    });
    for (const Holding& h : holdings) {
      auto it = trackers_.find(h.symbol);
      // A new holding, or one whose direction flipped, starts a tracker at this close; otherwise
      // the tracker is updated with the close.
      if (it == trackers_.end()) {
        trackers_.emplace(h.symbol, StopTracker(h.direction, h.close));
        it = trackers_.find(h.symbol);
      } else if (it->second.direction() != h.direction) {
        it->second = StopTracker(h.direction, h.close);
      } else {
        it->second.update(h.close, cfg);
      }
      const std::optional<StopLevel> level = it->second.level(cfg);
      // A stop fires only when a level exists and this close crosses it; the position is closed at
      // the close, not at the stop level.
      if (!level || !it->second.triggered(h.close, level->price)) continue;
      if (portfolio_.close_position_at(h.symbol, h.close)) {
        result_.stop_events.push_back({k, h.symbol, level->price, h.close, level->reason});
        // Erased only when the close succeeded; otherwise the tracker carries into the next
        // period.
        trackers_.erase(it);
      }
    }
  }

  const WeightSchedule& weights_;
  const BarSchedule& prices_;
  const FillPolicy policy_;
  const BacktestBridgeOptions& options_;
  Portfolio portfolio_;
  PeriodCaps caps_;
  const bool stops_on_;
  PriceTable previous_closes_;
  std::map<Symbol, StopTracker> trackers_;
  BacktestBridgeResult result_;
};

}  // namespace

std::string unpriced_holding_text(const UnpricedHolding& u) {
  return "unpriced holding " + std::string(u.symbol.text()) + " at period " + std::to_string(u.period_index) + " (" +
         (u.stage == PriceStage::kFill ? "fill" : "close") + ")";
}

BacktestBridgeResult backtest_weights_with_options(const WeightSchedule& weight_schedule,
                                                   const BarSchedule& price_schedule, int64_t initial_cash,
                                                   const CostModel& cost_model, FillPolicy fill_policy,
                                                   const BacktestBridgeOptions& options, double periods_per_year,
                                                   double risk_free) {
  // Malformed input returns before any portfolio is built.
  if (!inputs_valid(weight_schedule, price_schedule, initial_cash, options)) return empty_result(initial_cash);
  Run run(weight_schedule, price_schedule, initial_cash, cost_model, fill_policy, options);
  run.start(initial_cash);
  for (size_t k = 0; k < weight_schedule.size(); ++k) {
    if (!run.period(k)) {
      // Everything recorded so far is discarded; only the unpriced holding survives.
      BacktestBridgeResult unpriced = empty_result(initial_cash);
      unpriced.unpriced = run.unpriced();
      return unpriced;
    }
  }
  return run.finish(periods_per_year, risk_free);
}

}  // namespace tessarin
