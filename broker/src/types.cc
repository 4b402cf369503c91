/*
 * Validates a client order id by checking its length against 1..kMaxBytes first, then each byte
 * against the allowed set, and returns an OrderError naming the first rule it breaks.
 */
#include "broker/src/types.h"

namespace tessarin::broker {
namespace {

bool is_safe_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

}  // namespace

Result<ClientOrderId> ClientOrderId::make(std::string_view text) {
  if (text.empty() || text.size() > kMaxBytes) {
    return BrokerError::order("client_order_id must be 1..=36 ASCII-safe characters");
  }
  // Any byte at or above 0x80 fails here, so multibyte UTF-8 text is refused.
  for (char c : text) {
    if (!is_safe_byte(c)) return BrokerError::order("client_order_id contains unsafe query characters");
  }
  return ClientOrderId(text);
}

}  // namespace tessarin::broker
