// The order functions of the Interactive Brokers adapter: encoding a broker
// order as a TWS order, placing it, and cancelling by id with an audit trail.
#ifndef TESSARIN_BROKER_IBKR_ORDERS_H_
#define TESSARIN_BROKER_IBKR_ORDERS_H_

#include <cstdint>

#include "broker/src/error.h"
#include "broker/src/ibkr/client.h"
#include "broker/src/ibkr/tws/messages.h"
#include "broker/src/types.h"

namespace tessarin::broker::ibkr {

// TWS order ids are signed 32-bit; a broker id outside 0..kMaxTwsOrderId would
// name a different order once truncated, so it is refused instead.
inline constexpr uint64_t kMaxTwsOrderId = 2147483647;

// The TWS order for `order`: BUY/SELL, the quantity as a float, and MKT, LMT,
// STP or STP LMT with its prices in dollars; the client order id as orderRef.
// Market orders go out as MKT, so no quote is needed to encode them.
tws::OrderRequest encode_order(const BrokerOrder& order);

// Takes the next valid id from TWS, places the order under it (without waiting
// for an acknowledgement) and records it in the client's order cache.
Result<OrderId> submit_order(const IbkrClient& client, const BrokerOrder& order);

// Sends the cancel and reads TWS's answer: Filled or Cancelled, or the end of
// the answer, succeed; a notice that the order cannot be cancelled is
// CancelRejected. Ids above kMaxTwsOrderId are refused before anything is sent.
Status cancel_order(const IbkrClient& client, OrderId id);

}  // namespace tessarin::broker::ibkr

#endif  // TESSARIN_BROKER_IBKR_ORDERS_H_
