// IbkrBroker: the Broker interface over a TWS or IB Gateway connection.
// Two states: not connected (initially and after disconnect), where every
// operation but connect and disconnect answers NotConnected without contacting
// anything; and connected. A failed connect leaves the state as it was; a
// successful one replaces (and closes) any previous connection.
//
// Waiting is bounded: connecting gives up after 10 s and each request after
// 30 s, with a Connection error naming what timed out; a lost connection ends
// the request in progress at once.
//
// Thread-safety: the operations may be called from several threads at once; they
// take turns on the connection, one request and its answer at a time, because
// TWS keeps one positions stream per client and hands out order ids that only
// the next placed order may use.
#ifndef TESSARIN_BROKER_IBKR_IBKR_BROKER_H_
#define TESSARIN_BROKER_IBKR_IBKR_BROKER_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "broker/src/broker.h"
#include "broker/src/ibkr/client.h"
#include "broker/src/log.h"

namespace tessarin::broker::ibkr {

class IbkrBroker final : public Broker {
 public:
  // Contacts nothing. Log records go to `log`'s sink (none by default).
  IbkrBroker(std::string host, uint16_t port, int32_t client_id, std::shared_ptr<Log> log = nullptr);

  Status connect() override;
  Status disconnect() override;
  Result<std::vector<Position>> positions() const override;
  Result<Account> account() const override;
  Result<OrderId> submit_order(const BrokerOrder& order) const override;
  // Answers Submitted with zero quantities and price for any id, without asking
  // TWS, as long as a connection is open.
  Result<BrokerOrderStatus> order_status(OrderId id) const override;
  Status cancel_order(OrderId id) const override;
  Result<Quote> quote(const Symbol& symbol) const override;

  bool connected() const { return client_ != nullptr; }
  const IbkrClient* client() const { return client_.get(); }
  Log& log() const { return *log_; }

 private:
  std::string host_;
  uint16_t port_;
  int32_t client_id_;
  std::shared_ptr<Log> log_;
  std::unique_ptr<IbkrClient> client_;
  mutable std::mutex turn_;  // one operation on the connection at a time
};

}  // namespace tessarin::broker::ibkr

#endif  // TESSARIN_BROKER_IBKR_IBKR_BROKER_H_
