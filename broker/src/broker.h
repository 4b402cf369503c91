// The Broker interface: what the rest of the system may ask of a live
// brokerage connection, independent of the brokerage. Every operation other
// than connect and disconnect answers NotConnected when no connection is open.
// Failures are returned as BrokerError values; no operation throws.
#ifndef TESSARIN_BROKER_BROKER_H_
#define TESSARIN_BROKER_BROKER_H_

#include <vector>

#include "broker/src/error.h"
#include "broker/src/types.h"

namespace tessarin::broker {

class Broker {
 public:
  virtual ~Broker() = default;

  virtual Status connect() = 0;
  // Always succeeds, also when not connected.
  virtual Status disconnect() = 0;
  virtual Result<std::vector<Position>> positions() const = 0;
  virtual Result<Account> account() const = 0;
  virtual Result<OrderId> submit_order(const BrokerOrder& order) const = 0;
  virtual Result<BrokerOrderStatus> order_status(OrderId id) const = 0;
  virtual Status cancel_order(OrderId id) const = 0;
  virtual Result<Quote> quote(const Symbol& symbol) const = 0;
};

}  // namespace tessarin::broker

#endif  // TESSARIN_BROKER_BROKER_H_
