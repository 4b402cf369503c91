// Matching of an incoming order against the opposite side of the book.
#include <algorithm>

#include "book.h"
#include "invariant.h"

namespace tessarin {
namespace {

// Equality crosses: a buy at the best ask (or a sell at the best bid) trades.
bool crosses(Side incoming_side, Price limit, Price resting) {
  return incoming_side == Side::Buy ? limit >= resting : limit <= resting;
}

}  // namespace

template <class Trades>
void OrderBook::match_into(Order& incoming, Trades& trades) {
  PriceLevels& opposite_side = side_levels(opposite(incoming.side));
  // Each pass rematches against the current best opposite level, and trades go at the resting
  // level's price.
  while (incoming.remaining_quantity > 0) {
    Level* level = opposite_side.best_level();
    // When no level crosses, matching stops and the unfilled quantity is left for the caller.
    if (level == nullptr || !crosses(incoming.side, incoming.price, level->price())) break;
    match_at_level(incoming, *level, trades);
    // match_at_level returns either when the incoming order is filled or when the level has no
    // live id, so only the second case removes the level.
    if (level->live_count() == 0) opposite_side.remove_level(level->price());
  }
}

MatchResult OrderBook::match_order_with_policy(Order& incoming) {
  MatchResult result;
  match_into(incoming, result.trades);
  result.remaining_quantity = incoming.remaining_quantity;
  return result;
}

void OrderBook::match_order(Order& incoming, TradeLog& trades) { match_into(incoming, trades); }

template <class Trades>
void OrderBook::match_at_level(Order& incoming, Level& level, Trades& trades) {
  while (incoming.remaining_quantity > 0) {
    // Tombstones at the front are dropped before the oldest live order is read.
    const std::optional<OrderId> passive_id = level.front_live_id();
    if (!passive_id) return;
    OrderSlot* passive = orders_.find(*passive_id);
    if (passive == nullptr) invariant_failure("invariant: resting order exists in book");
    Order& resting = passive->order;
    // Example: an incoming 10 against a resting 4 trades 4 and fills the resting order, then loops
    // with 6 left.
    const Quantity quantity = std::min(incoming.remaining_quantity, resting.remaining_quantity);
    trades.push_back(make_trade(incoming, resting.id, level.price(), quantity));
    incoming.fill(quantity);
    resting.fill(quantity);
    // This keeps the level's total in step with the resting order's fill.
    level.reduce_total(quantity);
    if (resting.status == OrderStatus::Filled) {
      // Only a filled resting order leaves the queue. A partly filled one stays at the front and
      // keeps its priority.
      level.pop_front();
      passive->queue_sequence = kNotQueued;
    }
  }
}

Trade OrderBook::make_trade(const Order& incoming, OrderId passive_id, Price price,
                            Quantity quantity) {
  // Both counters are post-incremented, so successive trades get consecutive ids and timestamps.
  return Trade{.id = next_trade_id_++,
               .price = price,
               .quantity = quantity,
               .aggressor_order_id = incoming.id,
               .passive_order_id = passive_id,
               .timestamp = clock_++,
               .aggressor_side = incoming.side};
}

}  // namespace tessarin
