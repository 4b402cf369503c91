#include "broker/src/types.h"

namespace tessarin::broker {
namespace {

bool is_safe_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

}  // namespace

std::string_view side_text(BrokerSide side) { return side == BrokerSide::Buy ? "Buy" : "Sell"; }

Result<ClientOrderId> ClientOrderId::make(std::string_view text) {
  if (text.empty() || text.size() > kMaxBytes) {
    return BrokerError::order("client_order_id must be 1..=36 ASCII-safe characters");
  }
  for (char c : text) {
    if (!is_safe_byte(c)) return BrokerError::order("client_order_id contains unsafe query characters");
  }
  return ClientOrderId(text);
}

std::string_view order_state_text(OrderState state) {
  switch (state) {
    case OrderState::Pending:
      return "Pending";
    case OrderState::Submitted:
      return "Submitted";
    case OrderState::PartiallyFilled:
      return "PartiallyFilled";
    case OrderState::Filled:
      return "Filled";
    case OrderState::Cancelled:
      return "Cancelled";
    case OrderState::Rejected:
      return "Rejected";
  }
  return "Pending";
}

}  // namespace tessarin::broker
