// Rebalancing of a Portfolio: the instant-fill plan with its sizing
// constraints and caps, and the order-book form through a MultiExchange.
#include <cmath>
#include <unordered_set>

#include "portfolio/fixed_point.h"
#include "portfolio/portfolio.h"
#include "saturating.h"

namespace tessarin {
namespace {

constexpr double kBasisPoints = 10000.0;

// |value| / equity in basis points.
double drift_bps(int64_t value, int64_t equity) {
  return static_cast<double>(magnitude(value)) / static_cast<double>(equity) * kBasisPoints;
}

int64_t with_sign(int64_t magnitude_micros, bool negative) { return negative ? -magnitude_micros : magnitude_micros; }

// Cap priority: larger drift first, then ascending symbol. Drifts that do not
// compare (NaN) count as equal, so this is not a strict weak order and the
// standard sorts may not be given it; merge_sort below accepts any predicate.
bool admitted_before(const PlannedOrder& a, const PlannedOrder& b) {
  if (a.drift_bps > b.drift_bps) return true;
  if (a.drift_bps < b.drift_bps) return false;
  return SymbolOrder()(a.symbol, b.symbol);
}

// A stable top-down merge sort: an element moves ahead of an earlier one only
// when the predicate says it comes first. Safe with any predicate.
void merge_sort(std::vector<PlannedOrder>& items, std::vector<PlannedOrder>& scratch, size_t begin, size_t end) {
  if (end - begin < 2) return;
  const size_t middle = begin + (end - begin) / 2;
  merge_sort(items, scratch, begin, middle);
  merge_sort(items, scratch, middle, end);
  size_t left = begin;
  size_t right = middle;
  size_t out = begin;
  while (left < middle && right < end) {
    scratch[out++] = admitted_before(items[right], items[left]) ? items[right++] : items[left++];
  }
  while (left < middle) scratch[out++] = items[left++];
  while (right < end) scratch[out++] = items[right++];
  for (size_t i = begin; i < end; ++i) items[i] = scratch[i];
}

void sort_by_priority(std::vector<PlannedOrder>& plan) {
  std::vector<PlannedOrder> scratch(plan.size());
  merge_sort(plan, scratch, 0, plan.size());
}

// The mid price of a book, its one side, or nothing when it is empty.
std::optional<int64_t> book_price(const Exchange& exchange) {
  const auto bid = exchange.best_bid();
  const auto ask = exchange.best_ask();
  if (bid && ask) return sat_add(*bid, sat_div(sat_sub(*ask, *bid), 2));
  if (bid) return bid;
  return ask;
}

int64_t micros_of_shares(Quantity shares) {
  return saturate_i64(static_cast<__int128>(shares) * kMicrosPerShare);
}

}  // namespace

// Applies max_order_value and min_order_value to an order of `quantity` at
// `price`; false when the order is to be skipped.
bool Portfolio::apply_order_value_limits(int64_t& quantity, int64_t price) const {
  int64_t notional = notional_cents(quantity, price);
  if (max_order_value > 0 && notional > max_order_value) {
    if (price == 0 || quantity_step < 1) return false;
    const int64_t cut = affordable_micros(magnitude(max_order_value), magnitude(price), quantity_step);
    if (cut == 0) return false;
    quantity = with_sign(cut, quantity < 0);
    notional = notional_cents(quantity, price);
  }
  return !(min_order_value > 0 && notional < min_order_value);
}

std::optional<PlannedOrder> Portfolio::plan_close_out(const Position& held, int64_t price, int64_t equity) const {
  const double drift = drift_bps(value_cents(held.quantity, price), equity);
  if (no_trade_band_bps > 0 && drift <= no_trade_band_bps) return std::nullopt;
  // The whole position, not rounded to the step.
  int64_t quantity = sat_neg(held.quantity);
  if (!apply_order_value_limits(quantity, price)) return std::nullopt;
  return PlannedOrder{quantity, price, drift, held.symbol};
}

std::optional<PlannedOrder> Portfolio::plan_target(const Symbol& symbol, double weight, int64_t price,
                                                   int64_t equity) const {
  const Position* held = position(symbol);
  const int64_t current = held != nullptr ? value_cents(held->quantity, price) : 0;
  const int64_t target = saturating_trunc(weight * static_cast<double>(equity));
  const int64_t difference = sat_sub(target, current);
  const double drift = drift_bps(difference, equity);
  if (no_trade_band_bps > 0 && drift <= no_trade_band_bps) return std::nullopt;
  if (quantity_step < 1 || difference == 0) return std::nullopt;
  const int64_t size = affordable_micros(magnitude(difference), magnitude(price), quantity_step);
  if (size == 0) return std::nullopt;
  int64_t quantity = with_sign(size, target < current);
  if (!apply_order_value_limits(quantity, price)) return std::nullopt;
  return PlannedOrder{quantity, price, drift, symbol};
}

std::vector<PlannedOrder> Portfolio::plan_rebalance(std::span<const TargetWeight> targets, const PriceTable& prices,
                                                    int64_t equity) const {
  std::unordered_set<Symbol> target_symbols;
  for (const auto& [symbol, weight] : targets) target_symbols.insert(symbol);
  std::vector<PlannedOrder> plan;
  for (const auto& [symbol, held] : positions_) {
    if (target_symbols.contains(symbol) || held.quantity == 0) continue;
    const auto price = lookup_price(prices, symbol);
    if (!price) continue;
    if (auto order = plan_close_out(held, *price, equity)) plan.push_back(*order);
  }
  // A symbol listed twice is planned twice from the same starting holdings.
  for (const auto& [symbol, weight] : targets) {
    const auto price = lookup_price(prices, symbol);
    if (!price || *price < 1) continue;
    if (auto order = plan_target(symbol, weight, *price, equity)) plan.push_back(*order);
  }
  return plan;
}

// Admits the orders of largest drift first, within the trade count and the
// total notional; the order that crosses the notional cap is cut to fit and
// ends admission.
std::vector<PlannedOrder> Portfolio::apply_caps(std::vector<PlannedOrder> plan) const {
  sort_by_priority(plan);
  std::vector<PlannedOrder> admitted;
  int64_t running = 0;
  for (PlannedOrder order : plan) {
    if (max_trades_per_rebalance && admitted.size() >= *max_trades_per_rebalance) break;
    const int64_t notional = notional_cents(order.quantity, order.price);
    if (max_rebalance_notional > 0) {
      const int64_t budget = sat_sub(max_rebalance_notional, running);
      if (budget < 1) break;
      if (budget < notional) {
        if (order.price == 0 || quantity_step < 1) break;
        const int64_t cut = affordable_micros(magnitude(budget), magnitude(order.price), quantity_step);
        if (cut == 0) break;
        order.quantity = with_sign(cut, order.quantity < 0);
        if (min_order_value > 0 && notional_cents(order.quantity, order.price) < min_order_value) break;
        admitted.push_back(order);
        break;
      }
    }
    admitted.push_back(order);
    running = sat_add(running, notional);
  }
  return admitted;
}

void Portfolio::rebalance_simple(std::span<const TargetWeight> targets, std::span<const PricePair> prices) {
  rebalance_simple_from_price_map(targets, make_price_table(prices));
}

void Portfolio::rebalance_simple_from_price_map(std::span<const TargetWeight> targets, const PriceTable& prices) {
  last_order_count_ = 0;
  last_notional_ = 0;
  const int64_t equity = total_equity_from_price_map(prices);
  if (equity < 1) return;
  std::vector<PlannedOrder> plan = plan_rebalance(targets, prices, equity);
  if (max_trades_per_rebalance || max_rebalance_notional > 0) plan = apply_caps(std::move(plan));
  last_order_count_ = plan.size();
  for (const PlannedOrder& order : plan) {
    last_notional_ = sat_add(last_notional_, notional_cents(order.quantity, order.price));
  }
  // Without caps: close-outs first, then the targets in their given order, so a
  // buy listed before another symbol's sale sees the cash before that sale.
  for (const PlannedOrder& order : plan) {
    execute_fill(order.symbol, MicroShares(order.quantity), Cents(order.price));
  }
}

void Portfolio::fill_trades(const Symbol& symbol, const std::vector<Trade>& trades, bool sold) {
  for (const Trade& trade : trades) {
    const MicroShares micros(micros_of_shares(trade.quantity));
    execute_fill(symbol, sold ? -micros : micros, Cents(trade.price));
  }
}

void Portfolio::rebalance_lob(std::span<const TargetWeight> targets, MultiExchange& exchanges) {
  PriceTable prices;
  for (const Symbol& symbol : exchanges.symbols()) {
    if (auto price = book_price(*exchanges.get(symbol))) prices.emplace(symbol, *price);
  }
  const int64_t equity = total_equity_from_price_map(prices);
  if (equity < 1) return;
  std::unordered_set<Symbol> target_symbols;
  for (const auto& [symbol, weight] : targets) target_symbols.insert(symbol);
  // Each close-out fills only its own symbol, so the walk sees every other
  // position as it was.
  for (auto& [symbol, held] : positions_) {
    if (target_symbols.contains(symbol) || held.quantity == 0) continue;
    // Less than one whole share sends a zero-quantity buy, which trades nothing.
    const bool sell = held.quantity >= kMicrosPerShare;
    const Quantity shares = magnitude(held.quantity) / kMicrosPerShare;
    const SubmitResult result = exchanges.get_or_create(symbol).submit_market(sell ? Side::Sell : Side::Buy, shares);
    fill_trades(symbol, result.trades, sell);
  }
  for (const auto& [symbol, weight] : targets) {
    const auto price = lookup_price(prices, symbol);
    if (!price || *price <= 0) continue;
    const Position* held = position(symbol);
    const int64_t current = held != nullptr ? value_cents(held->quantity, *price) : 0;
    const int64_t target = saturating_trunc(weight * static_cast<double>(equity));
    const int64_t shares = sat_div(sat_sub(target, current), *price);
    if (shares == 0) continue;
    const bool sell = current >= target;
    const SubmitResult result =
        exchanges.get_or_create(symbol).submit_market(sell ? Side::Sell : Side::Buy, magnitude(shares));
    fill_trades(symbol, result.trades, sell);
  }
}

}  // namespace tessarin
