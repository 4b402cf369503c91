/*
 * Every public request becomes an event that is appended to the log and then run by the run
 * overload for its type, so direct calls, apply and replay share one path. Limit, market, modify
 * and triggered stop orders all go through execute_limit, which draws an id and timestamp from the
 * book, matches against resting orders and appends fills to the shared trade history. After a
 * request that traded, settle_trades moves the last trade price and process_triggers fires crossed
 * stops in passes, since each fired stop's fills can cross further stops. Stop submissions enter
 * the stop book and fire at once only when the last trade price has already crossed them.
 */
#include "exchange.h"

#include <utility>

#include "invariant.h"
#include "saturating.h"

namespace tessarin {
namespace {

// Market orders are limit orders at the price every resting order crosses.
constexpr Price market_price(Side side) { return side == Side::Buy ? kMaxPrice : kMinPrice; }

// A pending stop without id and timestamp yet (place_stop draws them).
StopOrder new_stop(Side side, Price stop_price, std::optional<Price> limit_price, uint64_t quantity,
                   TimeInForce time_in_force, std::optional<TrailMethod> trail_method) {
  StopOrder stop;
  stop.side = side;
  stop.stop_price = stop_price;
  stop.limit_price = limit_price;
  stop.quantity = quantity;
  stop.time_in_force = time_in_force;
  stop.trail_method = std::move(trail_method);
  return stop;
}

// Lets apply pull the request's own trades out of any result type; cancels and stop submissions
// yield none, because fills from triggered stops go only to the history.
std::vector<Trade> own_trades(SubmitResult&& r) { return std::move(r.trades); }
std::vector<Trade> own_trades(ModifyResult&& r) { return std::move(r.trades); }
std::vector<Trade> own_trades(CancelResult&&) { return {}; }
std::vector<Trade> own_trades(StopSubmitResult&&) { return {}; }

}  // namespace

// ---- requests ---------------------------------------------------------------

SubmitResult Exchange::submit_limit(Side side, Price price, uint64_t quantity, TimeInForce time_in_force) {
  // request appends the event before running it, so a request that fails is still in the log and a
  // replay reproduces the failure.
  return request(SubmitLimitEvent{side, price, quantity, time_in_force});
}

SubmitResult Exchange::submit_market(Side side, uint64_t quantity) {
  return request(SubmitMarketEvent{side, quantity});
}

CancelResult Exchange::cancel(OrderId order_id) { return request(CancelEvent{order_id}); }

ModifyResult Exchange::modify(OrderId order_id, Price new_price, uint64_t new_quantity) {
  return request(ModifyEvent{order_id, new_price, new_quantity});
}

StopSubmitResult Exchange::submit_stop_market(Side side, Price stop_price, uint64_t quantity) {
  return request(SubmitStopMarketEvent{side, stop_price, quantity});
}

StopSubmitResult Exchange::submit_stop_limit(Side side, Price stop_price, Price limit_price,
                                             uint64_t quantity, TimeInForce time_in_force) {
  return request(SubmitStopLimitEvent{side, stop_price, limit_price, quantity, time_in_force});
}

StopSubmitResult Exchange::submit_trailing_stop_market(Side side, Price initial_stop_price, uint64_t quantity,
                                                       TrailMethod trail_method) {
  return request(SubmitTrailingStopMarketEvent{side, initial_stop_price, quantity, trail_method});
}

StopSubmitResult Exchange::submit_trailing_stop_limit(Side side, Price initial_stop_price, Price limit_price,
                                                      uint64_t quantity, TimeInForce time_in_force,
                                                      TrailMethod trail_method) {
  return request(SubmitTrailingStopLimitEvent{side, initial_stop_price, limit_price, quantity, time_in_force,
                                              trail_method});
}

std::vector<Trade> Exchange::apply(const Event& event) {
  // The log hands out copies only, so `event` never aliases what it appends to.
  return std::visit([this](const auto& e) { return own_trades(request(e)); }, event);
}

void Exchange::record_and_run(const Event& event) {
  // Passing false skips copying trades into a result that is thrown away.
  std::visit([this](const auto& e) { request(e, false); }, event);
}

// replay_all starts from a default Exchange and records each event again, so the new log equals
// the input.
Exchange Exchange::replay(std::span<const Event> events) { return replay_all(events); }

Exchange Exchange::replay(const EventLog& events) { return replay_all(events); }

// ---- queries and maintenance --------------------------------------------------

std::optional<int64_t> Exchange::spread() const {
  const std::optional<Price> bid = best_bid();
  const std::optional<Price> ask = best_ask();
  if (!bid || !ask) return std::nullopt;
  // Saturating subtraction keeps extreme prices from overflowing; with a bid of 100 and an ask of
  // 105 the spread is 5.
  return sat_sub(*ask, *bid);
}

std::optional<Order> Exchange::get_order(OrderId order_id) const {
  const Order* order = book_.find_order(order_id);
  // The order is copied out, so later changes to the book do not alter the returned value.
  return order ? std::optional<Order>(*order) : std::nullopt;
}

std::optional<StopOrder> Exchange::get_stop_order(OrderId order_id) const {
  const StopOrder* stop = stops_.find(order_id);
  return stop ? std::optional<StopOrder>(*stop) : std::nullopt;
}

size_t Exchange::clear_order_history() {
  stops_.clear_history();
  return book_.purge_terminal_orders();
}

// ---- request bodies -----------------------------------------------------------

SubmitResult Exchange::run(SubmitLimitEvent e, bool own_trades) {
  // Marks where this request's fills start in the history, so settle_trades reacts only to them.
  const size_t first_trade = trades_.size();
  SubmitResult result = execute_limit(e.side, e.price, e.quantity, e.time_in_force, own_trades);
  settle_trades(first_trade);
  return result;
}

SubmitResult Exchange::run(SubmitMarketEvent e, bool own_trades) {
  const size_t first_trade = trades_.size();
  // A buy at kMaxPrice crosses every resting ask; IOC then cancels whatever is left instead of
  // resting it.
  SubmitResult result = execute_limit(e.side, market_price(e.side), e.quantity, TimeInForce::IOC, own_trades);
  settle_trades(first_trade);
  return result;
}

CancelResult Exchange::run(CancelEvent e) {
  // Orders and stops draw ids from one counter, so an id is never both; the
  // order table, a direct lookup, is asked first.
  const Order* order = book_.find_order(e.order_id);
  if (order == nullptr) {
    const StopOrder* stop = stops_.find(e.order_id);
    // A stop that has already triggered or been cancelled reports OrderNotFound, not
    // OrderNotActive.
    if (stop == nullptr || stop->status != StopStatus::Pending) return CancelResult::failed(CancelError::OrderNotFound);
    // Read before stops_.cancel so the result reports the quantity the pending stop held.
    const uint64_t quantity = stop->quantity;
    stops_.cancel(e.order_id);
    return CancelResult::ok(quantity);
  }
  // Filled and cancelled orders stay in the order table until clear_order_history, so they are
  // found here but refused.
  if (!is_active(order->status)) return CancelResult::failed(CancelError::OrderNotActive);
  const std::optional<Quantity> open = book_.cancel_order(e.order_id);
  check_invariant(open.has_value(), "active order cancels");
  return CancelResult::ok(*open);
}

ModifyResult Exchange::run(ModifyEvent e, bool own_trades) {
  // Checked before the lookup, so a refused modify never cancels the original order.
  if (e.new_quantity == 0) return ModifyResult::failed(e.order_id, ModifyError::InvalidQuantity);
  const Order* order = book_.find_order(e.order_id);
  if (order == nullptr) return ModifyResult::failed(e.order_id, ModifyError::OrderNotFound);
  if (!is_active(order->status)) return ModifyResult::failed(e.order_id, ModifyError::OrderNotActive);
  // Side and time in force are copied before cancel_order changes the stored order.
  const Side side = order->side;
  const TimeInForce time_in_force = order->time_in_force;
  const std::optional<Quantity> open = book_.cancel_order(e.order_id);
  check_invariant(open.has_value(), "active order cancels");
  const size_t first_trade = trades_.size();
  // The replacement matches like a fresh submission; a FOK replacement that cannot fill is killed
  // after the original is already cancelled, and the modify still reports success.
  SubmitResult replacement = execute_limit(side, e.new_price, e.new_quantity, time_in_force, own_trades);
  settle_trades(first_trade);
  return ModifyResult{true, e.order_id, replacement.order_id, *open, std::move(replacement.trades),
                      std::nullopt};
}

StopSubmitResult Exchange::run(SubmitStopMarketEvent e) {
  // GTC is stored but has no effect: execute_stop runs a stop without a limit price as an IOC
  // market order.
  return place_stop(new_stop(e.side, e.stop_price, std::nullopt, e.quantity, TimeInForce::GTC, std::nullopt));
}

StopSubmitResult Exchange::run(SubmitStopLimitEvent e) {
  return place_stop(new_stop(e.side, e.stop_price, e.limit_price, e.quantity, e.time_in_force, std::nullopt));
}

StopSubmitResult Exchange::run(SubmitTrailingStopMarketEvent e) {
  return place_stop(new_stop(e.side, e.stop_price, std::nullopt, e.quantity, TimeInForce::GTC, e.trail_method));
}

StopSubmitResult Exchange::run(SubmitTrailingStopLimitEvent e) {
  return place_stop(new_stop(e.side, e.stop_price, e.limit_price, e.quantity, e.time_in_force, e.trail_method));
}

// ---- engine -------------------------------------------------------------------

SubmitResult Exchange::execute_limit(Side side, Price price, uint64_t quantity, TimeInForce time_in_force,
                                     bool own_trades) {
  if (time_in_force == TimeInForce::FOK && !book_.fok_can_fill(side, price, quantity)) {
    // A killed order still consumes an id and a clock tick, so later ids do not
    // depend on whether a kill happened.
    const OrderId id = book_.take_order_id();
    book_.take_timestamp();
    // The whole quantity is reported as cancelled, with nothing filled or resting.
    return SubmitResult{id, OrderStatus::Cancelled, {}, 0, 0, quantity};
  }
  const OrderId id = book_.take_order_id();
  Order order = Order::accepted(id, side, price, quantity, book_.take_timestamp(), time_in_force);
  const size_t first_trade = trades_.size();
  // Appends fills to trades_ and updates the order's filled and remaining quantities.
  book_.match_order(order, trades_);

  SubmitResult result{id, OrderStatus::Filled, {}, order.filled_quantity, 0, 0};
  if (own_trades) {
    // Copies only the entries from first_trade onward, which are this order's own fills.
    result.trades.reserve(trades_.size() - first_trade);
    for (size_t i = first_trade; i < trades_.size(); ++i) result.trades.push_back(trades_[i]);
  }
  const uint64_t rest = order.remaining_quantity;
  if (rest == 0) {
    order.status = OrderStatus::Filled;  // a zero quantity fills at once
    book_.store_order(order);
  } else if (time_in_force == TimeInForce::GTC) {
    result.resting_quantity = rest;
    book_.add_order(order);
  } else {
    // The rest is dropped but recorded as is, so the order reads how much was left.
    order.status = order.filled_quantity > 0 ? OrderStatus::PartiallyFilled : OrderStatus::Cancelled;
    result.cancelled_quantity = rest;
    book_.store_order(order);
  }
  result.status = order.status;
  return result;
}

void Exchange::execute_stop(const StopOrder& stop) {
  if (stop.limit_price) {
    // The fill's result is dropped, so fills from triggered stops appear only in the history; a
    // stop-limit keeps its own time in force.
    execute_limit(stop.side, *stop.limit_price, stop.quantity, stop.time_in_force, false);
  } else {
    execute_limit(stop.side, market_price(stop.side), stop.quantity, TimeInForce::IOC, false);
  }
}

void Exchange::settle_trades(size_t first_trade) {
  // With no new trades the last trade price stays and no stops are checked.
  if (trades_.size() == first_trade) return;
  // The newest fill sets the price that stops are checked against.
  last_trade_price_ = trades_.back().price;
  process_triggers();
}

void Exchange::process_triggers() {
  // Each pass checks stops against one price; the cap stops a chain of stops that keep triggering
  // one another.
  for (int pass = 0; pass < kMaxTriggerPasses; ++pass) {
    if (!last_trade_price_) return;
    const Price price = *last_trade_price_;
    // Trailing stops move first so that a stop tightened by this price can fire now.
    stops_.update_trailing_stops(price);
    const std::vector<StopOrder> fired = stops_.collect_triggered(price);
    // No stop crossed at this price, so the cascade is over.
    if (fired.empty()) return;
    std::optional<Price> latest;
    for (const StopOrder& stop : fired) {
      const size_t first_trade = trades_.size();
      execute_stop(stop);
      // Across all stops fired in this pass, the last one that traded sets the price for the next
      // pass.
      if (trades_.size() > first_trade) latest = trades_.back().price;
    }
    // If no fired stop traded, the price is unchanged and another pass would find no new
    // crossings.
    if (!latest) return;
    last_trade_price_ = latest;
  }
}

StopSubmitResult Exchange::place_stop(StopOrder stop) {
  // Ids come from the order book's counter, so a stop id never matches an order id, which cancel
  // relies on.
  stop.id = book_.take_order_id();
  stop.timestamp = book_.take_timestamp();
  stop.status = StopStatus::Pending;
  // Inserted before the crossing check so process_triggers can find and fire it.
  stops_.insert(stop);
  // Trailing stops are only evaluated by the next trade, after their first move.
  const bool crossed_now = !stop.trail_method && last_trade_price_ &&
                           stop_crossed(stop.side, stop.stop_price, *last_trade_price_);
  if (!crossed_now) return {stop.id, StopStatus::Pending};
  process_triggers();
  // Status is read back after triggering, for example Triggered; the same pass may also fire other
  // stops crossed at that price.
  return {stop.id, stops_.find(stop.id)->status};
}

}  // namespace tessarin
