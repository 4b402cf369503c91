// The broker library's one error type: a kind from a fixed set and its payload,
// rendered into the text every caller sees. Operations return a Result (an
// Expected of a value or this error); nothing in the library throws to report a
// failure.
#ifndef TESSARIN_BROKER_ERROR_H_
#define TESSARIN_BROKER_ERROR_H_

#include <cstdint>
#include <string>
#include <utility>

#include "src/expected.h"

namespace tessarin::broker {

enum class BrokerErrorKind : uint8_t {
  Connection,
  OrderError,
  NotConnected,
  InvalidSymbol,
  Authentication,
  RateLimited,
  NoQuoteForMarketOrder,
  MarketOrdersDisabled,
  NonFinite,
  OutOfRange,
  CancelRejected,
  ConnectionLost,
  ReconnectFailed,
  DuplicateOrder,
  Other,
};

class BrokerError {
 public:
  static BrokerError connection(std::string text) { return {BrokerErrorKind::Connection, std::move(text)}; }
  static BrokerError order(std::string text) { return {BrokerErrorKind::OrderError, std::move(text)}; }
  static BrokerError not_connected() { return {BrokerErrorKind::NotConnected, {}}; }
  static BrokerError invalid_symbol(std::string text) { return {BrokerErrorKind::InvalidSymbol, std::move(text)}; }
  static BrokerError authentication(std::string text) { return {BrokerErrorKind::Authentication, std::move(text)}; }
  static BrokerError rate_limited() { return {BrokerErrorKind::RateLimited, {}}; }
  static BrokerError no_quote_for_market_order(std::string symbol) {
    return {BrokerErrorKind::NoQuoteForMarketOrder, std::move(symbol)};
  }
  static BrokerError market_orders_disabled() { return {BrokerErrorKind::MarketOrdersDisabled, {}}; }
  static BrokerError non_finite(std::string label, double value);
  static BrokerError out_of_range(std::string label, double value);
  static BrokerError cancel_rejected(int32_t order_id, std::string reason);
  static BrokerError connection_lost(int32_t order_id, int64_t filled_quantity);
  static BrokerError reconnect_failed(uint32_t attempts, std::string reason);
  static BrokerError duplicate_order(std::string client_order_id) {
    return {BrokerErrorKind::DuplicateOrder, std::move(client_order_id)};
  }
  static BrokerError other(std::string text) { return {BrokerErrorKind::Other, std::move(text)}; }

  BrokerErrorKind kind() const { return kind_; }
  // The text users see, e.g. "connection error: no valid price received".
  std::string text() const;

 private:
  BrokerError(BrokerErrorKind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}

  BrokerErrorKind kind_;
  std::string payload_;  // text, label, symbol or reason
  double value_ = 0;     // NonFinite, OutOfRange
  int64_t first_ = 0;    // order id or attempts
  int64_t second_ = 0;   // filled quantity
};

// How a broker failure reads to the rest of the program: an external failure
// whose message is the text users see.
inline Error to_error(const BrokerError& error) { return Error::external(error.text()); }

// A value of T, or the error that prevented it.
template <class T>
using Result = Expected<T, BrokerError>;

// Success, or the error that prevented it.
using Status = Expected<void, BrokerError>;

}  // namespace tessarin::broker

#endif  // TESSARIN_BROKER_ERROR_H_
