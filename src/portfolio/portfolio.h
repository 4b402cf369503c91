// Portfolio: a cash account in cents plus a table of Positions, with a
// per-period return history and equity curve. It owns all of them and changes
// only through the operations below; every fill goes through execute_fill,
// which applies slippage and commission and keeps buys within the cash.
//
// Invariants:
//   1. equity_curve has one element more than the periods recorded.
//   2. A symbol once filled keeps its entry in the position table (quantity 0
//      after closing), so realized profit keeps counting.
//   3. The position table iterates in ascending Symbol order. That order
//      decides which close-out meets a cash shortfall first and the order of
//      every list of positions; it is the same on every run and machine.
//   4. No operation fails: missing prices, non-positive equity, zero steps and
//      cash shortfalls skip or reduce orders. Arithmetic saturates.
#ifndef TESSARIN_PORTFOLIO_PORTFOLIO_H_
#define TESSARIN_PORTFOLIO_PORTFOLIO_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "multi_exchange.h"
#include "portfolio/cost_model.h"
#include "portfolio/position.h"
#include "portfolio/position_table.h"
#include "trade.h"
#include "types.h"
#include "units.h"

namespace tessarin {

// Symbol -> reference price in cents.
using PriceTable = std::unordered_map<Symbol, int64_t>;
using PricePair = std::pair<Symbol, int64_t>;
using TargetWeight = std::pair<Symbol, double>;
using SymbolWeight = std::pair<Symbol, double>;

// The table of a list of pairs; a later pair for a symbol replaces an earlier one.
PriceTable make_price_table(std::span<const PricePair> prices);
// The symbol's price, if the table has one.
std::optional<int64_t> lookup_price(const PriceTable& prices, const Symbol& symbol);

// One order of a rebalance plan.
struct PlannedOrder {
  int64_t quantity = 0;   // micro-shares: positive buy, negative sell
  int64_t price = 0;      // reference price from the caller's table
  double drift_bps = 0;   // |drift| from target in bps of equity: the caps' priority
  Symbol symbol;
};

struct PortfolioSnapshot {
  std::vector<SymbolWeight> weights;
  int64_t cash = 0;
  int64_t equity = 0;
  size_t open_positions = 0;
  int64_t total_realized_pnl = 0;
};

class Portfolio {
 public:

  // quantity_step whole shares; every other constraint off.
  static constexpr int64_t kDefaultQuantityStep = 1'000'000;

  Portfolio(int64_t initial_cash, const CostModel& cost_model);

  // ---- fills ------------------------------------------------------------------

  // Fills `quantity` (positive buy) of `symbol` at `reference_price` per share
  // moved by the slippage. A buy that costs more than the cash is cut to the
  // largest affordable multiple of quantity_step (possibly nothing); a sell whose
  // commission exceeds its proceeds plus the cash is refused.
  void execute_fill(const Symbol& symbol, MicroShares quantity, Cents reference_price);

  // Sells (or buys back) the whole open quantity at `price`. False when `price`
  // <= 0 or the symbol is not held; true once the fill was attempted.
  bool close_position_at(const Symbol& symbol, int64_t price);

  // ---- rebalancing -------------------------------------------------------------

  // Trades toward the target weights by instant fills at the given prices:
  // close-outs of held symbols that are not targets, then the targets in their
  // order, shaped by the step, the band, the order-value limits and the caps.
  void rebalance_simple(std::span<const TargetWeight> targets, std::span<const PricePair> prices);
  void rebalance_simple_from_price_map(std::span<const TargetWeight> targets, const PriceTable& prices);

  // Trades whole shares toward the targets through market orders on the books
  // of `exchanges` (creating books as needed), filling each trade through
  // execute_fill. Prices are the books' mid prices; the sizing constraints and
  // caps do not apply.
  void rebalance_lob(std::span<const TargetWeight> targets, MultiExchange& exchanges);

  // ---- history -----------------------------------------------------------------

  // Appends the period's simple return and its equity at `prices`.
  void record_return(std::span<const PricePair> prices);
  void record_return_from_price_map(const PriceTable& prices);

  // ---- valuation (all in ascending symbol order) ----------------------------------

  // cash plus the value of every priced position.
  int64_t total_equity(std::span<const PricePair> prices) const;
  int64_t total_equity_from_price_map(const PriceTable& prices) const;
  // (symbol, value / equity) for each open position, in ascending symbol order;
  // weight 0 without a price; empty when equity is 0.
  std::vector<SymbolWeight> current_weights(std::span<const PricePair> prices) const;
  std::vector<SymbolWeight> current_weights_from_price_map(const PriceTable& prices) const;
  PortfolioSnapshot snapshot(std::span<const PricePair> prices) const;
  // The first open position (in ascending symbol order) without a positive price.
  std::optional<Symbol> unpriced_holding(std::span<const PricePair> prices) const;
  std::optional<Symbol> unpriced_holding_from_price_map(const PriceTable& prices) const;

  // ---- state -------------------------------------------------------------------

  const Position* position(const Symbol& symbol) const;
  // Every entry, closed ones included, in ascending symbol order.
  const PositionTable& positions() const { return positions_; }

  int64_t cash() const { return cash_; }
  const CostModel& cost_model() const { return cost_model_; }
  const std::vector<double>& returns() const { return returns_; }
  const std::vector<int64_t>& equity_curve() const { return equity_curve_; }
  int64_t prev_equity() const { return prev_equity_; }

  uint64_t last_rebalance_order_count() const { return last_order_count_; }
  int64_t last_rebalance_notional() const { return last_notional_; }
  uint64_t cash_clipped_orders() const { return cash_clipped_orders_; }
  int64_t cash_clipped_notional() const { return cash_clipped_notional_; }

  // Sizing constraints; the core accepts any value (a step < 1 sizes nothing).
  int64_t quantity_step = kDefaultQuantityStep;
  int64_t min_order_value = 0;       // cents; 0 = no minimum
  int64_t max_order_value = 0;       // cents; 0 = no maximum
  double no_trade_band_bps = 0.0;    // 0 = no band
  std::optional<uint64_t> max_trades_per_rebalance;
  int64_t max_rebalance_notional = 0;  // cents; 0 = no cap

  // The persisted state as read from a file, rebuilt without replaying fills.
  struct Restored {
    int64_t cash = 0;
    PositionTable positions;
    CostModel cost_model;
    std::vector<double> returns;
    std::vector<int64_t> equity_curve;
    int64_t prev_equity = 0;
  };
  static Portfolio restore(Restored state);

  friend bool operator==(const Portfolio&, const Portfolio&) = default;

 private:
  Portfolio() = default;

  std::vector<PlannedOrder> plan_rebalance(std::span<const TargetWeight> targets, const PriceTable& prices,
                                           int64_t equity) const;
  std::optional<PlannedOrder> plan_close_out(const Position& held, int64_t price, int64_t equity) const;
  std::optional<PlannedOrder> plan_target(const Symbol& symbol, double weight, int64_t price,
                                          int64_t equity) const;
  bool apply_order_value_limits(int64_t& quantity, int64_t price) const;
  std::vector<PlannedOrder> apply_caps(std::vector<PlannedOrder> plan) const;
  void fill_trades(const Symbol& symbol, const std::vector<Trade>& trades, bool sold);
  int64_t buy_cost(int64_t quantity, int64_t fill_price) const;
  int64_t affordable_buy(int64_t quantity, int64_t fill_price) const;

  int64_t cash_ = 0;
  PositionTable positions_;
  CostModel cost_model_;
  std::vector<double> returns_;
  std::vector<int64_t> equity_curve_;
  int64_t prev_equity_ = 0;
  uint64_t last_order_count_ = 0;
  int64_t last_notional_ = 0;
  uint64_t cash_clipped_orders_ = 0;
  int64_t cash_clipped_notional_ = 0;
};

}  // namespace tessarin

#endif  // TESSARIN_PORTFOLIO_PORTFOLIO_H_
