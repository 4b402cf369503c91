/*
 * Store, cancel, inspect and maintenance operations of OrderBook. A resting order lives both in
 * its price level's queue and in the order table, and the slot's queue sequence number ties the
 * two together. A cancel tombstones that queue entry. compact renumbers the queues and writes the
 * new numbers back to the slots, and purge removes terminal orders from the table.
 */
#include "book.h"

#include <limits>
#include <string>

#include "invariant.h"

namespace tessarin {

const Order* OrderBook::find_order(OrderId id) const {
  const OrderSlot* slot = orders_.find(id);
  return slot == nullptr ? nullptr : &slot->order;
}

void OrderBook::check_storable(OrderId id) const {
  // Id 0 marks tombstones in level queues, so no order may carry it.
  if (id == kTombstoneId) invariant_failure("OrderId(0) reserved for tombstones");
  if (orders_.find(id) != nullptr) {
    invariant_failure("order " + order_id_text(id) + " already exists");
  }
}

void OrderBook::add_order(Order order) {
  check_storable(order.id);
  // A resting order without open quantity would trade 0 when matched.
  if (!is_active(order.status) || order.remaining_quantity == 0) {
    invariant_failure("cannot rest order " + order_id_text(order.id) + " without open quantity");
  }
  Level& level = side_levels(order.side).get_or_create_level(order.price);
  // The length before appending, so the first order at a new level gets 0.
  order.queue_position = static_cast<uint32_t>(level.queue_length());  // below 2^31 (id_ring.h)
  // Cancel and compact find the queue entry through the sequence number kept in the slot.
  const uint64_t sequence = level.append(order.id, order.remaining_quantity);
  orders_.insert(order, sequence);
}

void OrderBook::store_order(const Order& order) {
  check_storable(order.id);
  // kNotQueued marks an order with no queue entry, so a later cancel only updates the order
  // itself.
  orders_.insert(order, kNotQueued);
}

std::optional<Quantity> OrderBook::cancel_order(OrderId id) {
  OrderSlot* slot = orders_.find(id);
  if (slot == nullptr || !is_active(slot->order.status)) return std::nullopt;
  Order& order = slot->order;
  // An active order that never rested has no queue entry to tombstone.
  if (slot->queue_sequence == kNotQueued) return order.cancel();

  PriceLevels& side = side_levels(order.side);
  Level* level = side.find_level(order.price);
  if (level == nullptr ||
      !level->tombstone(slot->queue_sequence, id, order.remaining_quantity)) {
    invariant_failure("resting order " + order_id_text(id) + " missing from its level queue");
  }
  // Cleared so the order no longer claims a queue entry.
  slot->queue_sequence = kNotQueued;
  // Removing the level once no live order remains keeps every level holding at least one live
  // order.
  if (level->live_count() == 0) side.remove_level(order.price);
  return order.cancel();
}

bool OrderBook::fok_can_fill(Side side, Price limit, Quantity quantity) const {
  return quantity_at_or_better(opposite(side), limit) >= quantity;
}

Quantity OrderBook::quantity_at_or_better(Side resting_side, Price limit) const {
  return levels(resting_side).quantity_at_or_better(limit);
}

BookSnapshot OrderBook::snapshot(size_t levels) const { return take_snapshot(bids_, asks_, levels); }

BookSnapshot OrderBook::full_snapshot() const {
  return take_snapshot(bids_, asks_, std::numeric_limits<size_t>::max());
}

void OrderBook::compact() {
  // Compaction gives the surviving entries new sequence numbers, and each is written back to its
  // slot so later cancels still find the entry.
  auto renumber = [this](OrderId id, uint64_t sequence) {
    orders_.find(id)->queue_sequence = sequence;
  };
  bids_.compact(renumber);
  asks_.compact(renumber);
}

size_t OrderBook::purge_terminal_orders() {
  // A terminal order has no queue entry (a fill pops it, a cancel tombstones
  // it), so removing it from the table never strands a queue entry.
  return orders_.erase_if([](const Order& order) { return !is_active(order.status); });
}

}  // namespace tessarin
