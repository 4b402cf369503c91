/*
 * Implements the Portfolio's fills, return history and valuation over its cash and position table.
 * Every fill enters execute_fill, which prices the order with slippage and clips buys to the cash
 * through a binary search on buy_cost. Only after that does it update the position and the cash.
 * Each span-taking entry point builds a PriceTable and hands it to its _from_price_map twin.
 * record_return values the portfolio at those prices, appends to returns_ and equity_curve_, and
 * keeps prev_equity_ as the base of the next return.
 */
#include "portfolio/portfolio.h"

#include "portfolio/fixed_point.h"
#include "saturating.h"

namespace tessarin {
namespace {

constexpr double kBasisPoints = 10000.0;

}  // namespace

std::optional<int64_t> lookup_price(const PriceTable& prices, const Symbol& symbol) {
  auto it = prices.find(symbol);
  if (it == prices.end()) return std::nullopt;
  return it->second;
}

PriceTable make_price_table(std::span<const PricePair> prices) {
  PriceTable table;
  table.reserve(prices.size());
  // insert_or_assign lets a later pair for a symbol replace an earlier one.
  for (const auto& [symbol, price] : prices) table.insert_or_assign(symbol, price);
  return table;
}

// The equity curve starts at the initial cash, which is also the base of the first recorded
// return.
Portfolio::Portfolio(int64_t initial_cash, const CostModel& cost_model)
    : cash_(initial_cash), cost_model_(cost_model), equity_curve_{initial_cash}, prev_equity_(initial_cash) {}

// Only the persisted fields are copied. The rebalance and clip counters and the sizing constraints
// keep their default values.
Portfolio Portfolio::restore(Restored state) {
  Portfolio p;
  p.cash_ = state.cash;
  p.positions_ = std::move(state.positions);
  p.cost_model_ = state.cost_model;
  p.returns_ = std::move(state.returns);
  p.equity_curve_ = std::move(state.equity_curve);
  p.prev_equity_ = state.prev_equity;
  return p;
}

// ---- fills ------------------------------------------------------------------------

int64_t Portfolio::buy_cost(int64_t quantity, int64_t fill_price) const {
  // The cash a buy needs: notional plus its commission, saturating.
  const int64_t notional = notional_cents(quantity, fill_price);
  return sat_add(notional, cost_model_.compute_cost(notional));
}

// The largest multiple of the step, up to `quantity`, whose cost fits the cash;
// the cost grows with the quantity, so a binary search over the multiples finds it.
int64_t Portfolio::affordable_buy(int64_t quantity, int64_t fill_price) const {
  // Without a positive step, cash and price, nothing is affordable.
  if (quantity_step < 1 || cash_ < 1 || fill_price < 1) return 0;
  int64_t low = 0;
  // Searches step counts from 0 to quantity / step, and low = 0 is returned when no positive
  // multiple fits. Example: cash 10000, price 3000, whole-share step, no commission, 5 shares: mid
  // 3 costs 9000 and fits, mid 4 costs 12000 and does not, so 3 shares are returned.
  int64_t high = quantity / quantity_step;
  while (low < high) {
    // The upper midpoint, without high - low + 1 (which overflows when the
    // step is 1 and the quantity the largest one).
    const int64_t span = high - low;
    // Rounding up makes low = mid always advance, so the loop cannot stall when high = low + 1.
    // Example: low 2, high 5 gives mid 4.
    const int64_t mid = low + span / 2 + span % 2;
    if (buy_cost(quantity_step * mid, fill_price) <= cash_) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return quantity_step * low;
}

void Portfolio::execute_fill(const Symbol& symbol, MicroShares ordered, Cents reference) {
  int64_t quantity = ordered.value();
  const int64_t reference_price = reference.value();
  // A zero quantity changes nothing and is not counted.
  if (quantity == 0) return;
  // Buys pay more, sells receive less.
  const double slippage = quantity > 0 ? cost_model_.slippage_bps : -cost_model_.slippage_bps;
  // Example: a reference of 10000 cents with 5 bps slippage fills a buy at 10005 and a sell at
  // 9995.
  const int64_t fill_price = saturating_round((1.0 + slippage / kBasisPoints) * static_cast<double>(reference_price));
  if (quantity > 0) {
    // Below a 1-cent fill price the cost test is skipped, and only negative cash counts as a
    // shortfall.
    const bool short_of_cash =
        fill_price >= 1 ? buy_cost(quantity, fill_price) > cash_ : cash_ < 0;
    if (short_of_cash) {
      const int64_t affordable = affordable_buy(quantity, fill_price);
      // Each clipped buy is counted once, and the cut notional is added even when nothing is left
      // to fill.
      cash_clipped_orders_ = sat_add(cash_clipped_orders_, uint64_t{1});
      const int64_t removed = sat_sub(notional_cents(quantity, fill_price), notional_cents(affordable, fill_price));
      cash_clipped_notional_ = sat_add(cash_clipped_notional_, removed);
      if (affordable == 0) return;
      quantity = affordable;
    }
  }
  const int64_t value = value_cents(quantity, fill_price);
  const int64_t commission = cost_model_.compute_cost(notional_cents(quantity, fill_price));
  // Positive for a buy. For a sell, the negative proceeds are offset by the commission, so the
  // cash falls by the commission and rises by the proceeds.
  const int64_t cash_change = sat_add(value, commission);
  // A sell whose commission exceeds its proceeds plus the cash is refused.
  if (quantity < 0 && cash_ < cash_change) return;
  // The position changes before the cash, and neither changes when the fill returned early above.
  positions_[symbol].apply_fill(MicroShares(quantity), Cents(fill_price));
  cash_ = sat_sub(cash_, cash_change);
}

bool Portfolio::close_position_at(const Symbol& symbol, int64_t price) {
  if (price <= 0) return false;
  const Position* held = positions_.find(symbol);
  // An entry closed to quantity 0 counts as not held.
  if (held == nullptr || held->quantity == 0) return false;
  // Negating the quantity sells a long and buys back a short. True is returned even if
  // execute_fill clips or refuses the fill.
  execute_fill(symbol, -MicroShares(held->quantity), Cents(price));
  return true;
}

// ---- history ----------------------------------------------------------------------

void Portfolio::record_return(std::span<const PricePair> prices) {
  record_return_from_price_map(make_price_table(prices));
}

void Portfolio::record_return_from_price_map(const PriceTable& prices) {
  const int64_t equity = total_equity_from_price_map(prices);
  // A return needs positive prior equity, e.g. 10000 then 10500 gives 0.05. Otherwise 0 is
  // appended, but only after the series has started.
  if (prev_equity_ > 0) {
    returns_.push_back(static_cast<double>(sat_sub(equity, prev_equity_)) / static_cast<double>(prev_equity_));
  } else if (!returns_.empty()) {
    // A series never starts with a period whose prior equity was not positive.
    returns_.push_back(0.0);
  }
  // The equity is appended every period, even when no return was.
  equity_curve_.push_back(equity);
  prev_equity_ = equity;
}

// ---- valuation --------------------------------------------------------------------

int64_t Portfolio::total_equity(std::span<const PricePair> prices) const {
  return total_equity_from_price_map(make_price_table(prices));
}

int64_t Portfolio::total_equity_from_price_map(const PriceTable& prices) const {
  int64_t equity = cash_;
  for (const auto& [symbol, held] : positions_) {
    // Positions without a price add nothing, and closed ones add a value of 0.
    if (auto price = lookup_price(prices, symbol)) equity = sat_add(equity, value_cents(held.quantity, *price));
  }
  return equity;
}

std::vector<SymbolWeight> Portfolio::current_weights(std::span<const PricePair> prices) const {
  return current_weights_from_price_map(make_price_table(prices));
}

std::vector<SymbolWeight> Portfolio::current_weights_from_price_map(const PriceTable& prices) const {
  std::vector<SymbolWeight> weights;
  const int64_t equity = total_equity_from_price_map(prices);
  // Zero equity yields no weights instead of a division by zero; negative equity still divides and
  // flips the signs.
  if (equity == 0) return weights;
  for (const auto& [symbol, held] : positions_) {
    if (held.quantity == 0) continue;
    const auto price = lookup_price(prices, symbol);
    const double value = price ? static_cast<double>(value_cents(held.quantity, *price)) : 0.0;
    weights.emplace_back(symbol, value / static_cast<double>(equity));
  }
  return weights;
}

PortfolioSnapshot Portfolio::snapshot(std::span<const PricePair> prices) const {
  // One table serves both the weights and the equity, so both see the same prices.
  const PriceTable table = make_price_table(prices);
  PortfolioSnapshot s;
  s.weights = current_weights_from_price_map(table);
  s.cash = cash_;
  s.equity = total_equity_from_price_map(table);
  for (const auto& [symbol, held] : positions_) {
    if (held.quantity != 0) ++s.open_positions;
    // Realized profit is summed over every entry, closed ones included.
    s.total_realized_pnl = sat_add(s.total_realized_pnl, held.realized_pnl);
  }
  return s;
}

std::optional<Symbol> Portfolio::unpriced_holding(std::span<const PricePair> prices) const {
  return unpriced_holding_from_price_map(make_price_table(prices));
}

std::optional<Symbol> Portfolio::unpriced_holding_from_price_map(const PriceTable& prices) const {
  for (const auto& [symbol, held] : positions_) {
    if (held.quantity == 0) continue;
    const auto price = lookup_price(prices, symbol);
    // A missing or non-positive price makes the holding unpriced; the first in table order is
    // returned.
    if (!price || *price <= 0) return symbol;
  }
  return std::nullopt;
}

const Position* Portfolio::position(const Symbol& symbol) const { return positions_.find(symbol); }

}  // namespace tessarin
