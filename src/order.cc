/*
 * Out-of-line parts of Order: the factory for a newly accepted order, the failure path that fill
 * calls when a fill is larger than what remains, and cancellation, which only an active order
 * allows.
 */
#include "order.h"

#include <string>

#include "invariant.h"
#include "saturating.h"

namespace tessarin {

Order Order::accepted(OrderId id, Side side, Price price, Quantity quantity,
                      Timestamp timestamp, TimeInForce time_in_force) {
  return Order{.id = id,
               .price = price,
               .original_quantity = quantity,
               .remaining_quantity = quantity,
               .filled_quantity = 0,
               .timestamp = timestamp,
               .queue_position = 0,
               .side = side,
               .time_in_force = time_in_force,
               .status = OrderStatus::New};
}

void Order::fill_exceeds_remaining(Quantity quantity) const {
  invariant_failure("fill quantity " + std::to_string(quantity) + " exceeds remaining " +
                    std::to_string(remaining_quantity));
}

Quantity Order::cancel() {
  if (!is_active(status)) {
    invariant_failure("cannot cancel order in terminal state " + std::string(status_name(status)));
  }
  // Read before zeroing: cancelling an order of 100 with 30 filled returns 70 and keeps filled at
  // 30, so filled plus remaining drops below original.
  const Quantity open = remaining_quantity;
  remaining_quantity = 0;
  status = OrderStatus::Cancelled;
  return open;
}

}  // namespace tessarin
