#include "broker/src/error.h"

#include "src/format.h"

namespace tessarin::broker {

BrokerError BrokerError::non_finite(std::string label, double value) {
  BrokerError e(BrokerErrorKind::NonFinite, std::move(label));
  e.value_ = value;
  return e;
}

BrokerError BrokerError::out_of_range(std::string label, double value) {
  BrokerError e(BrokerErrorKind::OutOfRange, std::move(label));
  e.value_ = value;
  return e;
}

BrokerError BrokerError::cancel_rejected(int32_t order_id, std::string reason) {
  BrokerError e(BrokerErrorKind::CancelRejected, std::move(reason));
  e.first_ = order_id;
  return e;
}

BrokerError BrokerError::connection_lost(int32_t order_id, int64_t filled_quantity) {
  BrokerError e(BrokerErrorKind::ConnectionLost, {});
  e.first_ = order_id;
  e.second_ = filled_quantity;
  return e;
}

BrokerError BrokerError::reconnect_failed(uint32_t attempts, std::string reason) {
  BrokerError e(BrokerErrorKind::ReconnectFailed, std::move(reason));
  e.first_ = attempts;
  return e;
}

std::string BrokerError::text() const {
  switch (kind_) {
    case BrokerErrorKind::Connection:
      return "connection error: " + payload_;
    case BrokerErrorKind::OrderError:
      return "order error: " + payload_;
    case BrokerErrorKind::NotConnected:
      return "not connected";
    case BrokerErrorKind::InvalidSymbol:
      return "invalid symbol: " + payload_;
    case BrokerErrorKind::Authentication:
      return "authentication error: " + payload_;
    case BrokerErrorKind::RateLimited:
      return "rate limit exceeded";
    case BrokerErrorKind::NoQuoteForMarketOrder:
      return "market order rejected: no NBBO quote available for " + payload_;
    case BrokerErrorKind::MarketOrdersDisabled:
      return "market orders are disabled (strict-market-reject feature)";
    case BrokerErrorKind::NonFinite:
      return payload_ + " received non-finite value: " + format_shortest(value_);
    case BrokerErrorKind::OutOfRange:
      return payload_ + " out of i64 range after scaling: " + format_shortest(value_);
    case BrokerErrorKind::CancelRejected:
      return "cancel rejected for order " + std::to_string(first_) + ": " + payload_;
    case BrokerErrorKind::ConnectionLost:
      return "connection lost during order execution (order_id=" + std::to_string(first_) +
             ", filled_quantity=" + std::to_string(second_) + ")";
    case BrokerErrorKind::ReconnectFailed:
      return "reconnect failed after " + std::to_string(first_) + " attempts: " + payload_;
    case BrokerErrorKind::DuplicateOrder:
      return "duplicate order with client_order_id: " + payload_;
    case BrokerErrorKind::Other:
      return payload_;
  }
  return payload_;
}

}  // namespace tessarin::broker
