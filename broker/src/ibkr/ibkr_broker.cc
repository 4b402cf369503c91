#include "broker/src/ibkr/ibkr_broker.h"

#include <optional>

#include "broker/src/ibkr/orders.h"

namespace tessarin::broker::ibkr {
namespace {

// TWS fields end at a NUL: a symbol holding one would be read as two fields and
// shift every field after it.
std::optional<BrokerError> wire_symbol_error(const Symbol& symbol) {
  if (symbol.text().find('\0') == std::string_view::npos) return std::nullopt;
  return BrokerError::invalid_symbol("a NUL character ends a TWS field");
}

}  // namespace

IbkrBroker::IbkrBroker(std::string host, uint16_t port, int32_t client_id, std::shared_ptr<Log> log)
    : host_(std::move(host)),
      port_(port),
      client_id_(client_id),
      log_(log ? std::move(log) : std::make_shared<Log>()) {}

Status IbkrBroker::connect() {
  const std::string address = host_ + ":" + std::to_string(port_);
  log_->write(LogLevel::Info, kClientTarget, [&] { return "Connecting to IB Gateway at " + address + "..."; });
  auto opened = IbkrClient::connect(host_, port_, client_id_, log_);
  if (!opened.ok()) return BrokerError::connection("failed to connect to " + address + ": " + opened.error());
  log_->write(LogLevel::Info, kClientTarget, [&] { return "Connected (client_id=" + std::to_string(client_id_) + ")"; });
  client_ = std::move(*opened);
  return {};
}

Status IbkrBroker::disconnect() {
  client_.reset();
  return {};
}

Result<std::vector<Position>> IbkrBroker::positions() const {
  if (!client_) return BrokerError::not_connected();
  std::lock_guard turn(turn_);
  return client_->positions();
}

Result<Account> IbkrBroker::account() const {
  if (!client_) return BrokerError::not_connected();
  std::lock_guard turn(turn_);
  return client_->account_summary();
}

Result<OrderId> IbkrBroker::submit_order(const BrokerOrder& order) const {
  if (!client_) return BrokerError::not_connected();
  if (auto error = wire_symbol_error(order.symbol)) return *error;
  std::lock_guard turn(turn_);
  return ibkr::submit_order(*client_, order);
}

Result<BrokerOrderStatus> IbkrBroker::order_status(OrderId id) const {
  if (!client_) return BrokerError::not_connected();
  return BrokerOrderStatus{id, OrderState::Submitted, 0, 0, 0};
}

Status IbkrBroker::cancel_order(OrderId id) const {
  if (!client_) return BrokerError::not_connected();
  std::lock_guard turn(turn_);
  return ibkr::cancel_order(*client_, id);
}

Result<Quote> IbkrBroker::quote(const Symbol& symbol) const {
  if (!client_) return BrokerError::not_connected();
  if (auto error = wire_symbol_error(symbol)) return *error;
  std::lock_guard turn(turn_);
  return client_->quote(symbol);
}

}  // namespace tessarin::broker::ibkr
