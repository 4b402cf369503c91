// The broker vocabulary: what crosses the Broker interface, independent of any
// particular brokerage. Money is always signed 64-bit cents, share quantities
// are integers. All types are plain values, copied freely.
#ifndef TESSARIN_BROKER_TYPES_H_
#define TESSARIN_BROKER_TYPES_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "broker/src/error.h"
#include "src/enum_names.h"
#include "src/types.h"
#include "src/units.h"

namespace tessarin::broker {

enum class BrokerSide : uint8_t { Buy, Sell };

inline constexpr EnumNames<BrokerSide, 2> kBrokerSideNames{{
    {BrokerSide::Buy, "Buy", "buy"},
    {BrokerSide::Sell, "Sell", "sell"},
}};
static_assert(valid_names(kBrokerSideNames));

// "Buy" / "Sell", as log lines and cached order records write it.
constexpr std::string_view side_text(BrokerSide side) { return text_of(kBrokerSideNames, side); }

// An order number assigned by the broker (units.h): never one of the matching
// engine's order ids, which are plain numbers of their own.
using OrderId = BrokerOrderId;

// A caller-chosen order reference: 1 to 36 bytes of A-Z, a-z, 0-9, ".", "_", "-".
// The bytes are safe in any query string or wire field without escaping.
class ClientOrderId {
 public:
  static constexpr size_t kMaxBytes = 36;

  // The id, or an OrderError naming the broken rule (length first).
  static Result<ClientOrderId> make(std::string_view text);

  const std::string& text() const { return text_; }

 private:
  explicit ClientOrderId(std::string_view text) : text_(text) {}
  std::string text_;
};

enum class OrderState : uint8_t { Pending, Submitted, PartiallyFilled, Filled, Cancelled, Rejected };

inline constexpr EnumNames<OrderState, 6> kOrderStateNames{{
    {OrderState::Pending, "Pending", "pending"},
    {OrderState::Submitted, "Submitted", "submitted"},
    {OrderState::PartiallyFilled, "PartiallyFilled", "partiallyfilled"},
    {OrderState::Filled, "Filled", "filled"},
    {OrderState::Cancelled, "Cancelled", "cancelled"},
    {OrderState::Rejected, "Rejected", "rejected"},
}};
static_assert(valid_names(kOrderStateNames));

// Exactly the enumerator's name: "Pending", "PartiallyFilled", ...
constexpr std::string_view order_state_text(OrderState state) { return text_of(kOrderStateNames, state); }

struct MarketOrder {};
struct LimitOrder {
  int64_t limit_price_cents = 0;
};
struct StopOrder {
  int64_t stop_price_cents = 0;
};
struct StopLimitOrder {
  int64_t stop_price_cents = 0;
  int64_t limit_price_cents = 0;
};

using BrokerOrderType = std::variant<MarketOrder, LimitOrder, StopOrder, StopLimitOrder>;

struct BrokerOrder {
  Symbol symbol;
  BrokerSide side = BrokerSide::Buy;
  uint64_t quantity = 0;
  BrokerOrderType order_type = MarketOrder{};
  std::optional<ClientOrderId> client_order_id;
};

struct BrokerOrderStatus {
  OrderId id{};
  OrderState status = OrderState::Pending;
  uint64_t filled_quantity = 0;
  uint64_t remaining_quantity = 0;
  int64_t avg_fill_price_cents = 0;
};

// A broker position (not a portfolio position): quantity negative when short.
struct Position {
  Symbol symbol;
  int64_t quantity = 0;
  int64_t avg_cost_cents = 0;
  int64_t market_value_cents = 0;
  int64_t unrealized_pnl_cents = 0;
};

struct Account {
  int64_t equity_cents = 0;
  int64_t buying_power_cents = 0;
  int64_t cash_cents = 0;
  int64_t gross_position_value_cents = 0;
};

// Prices are 0 when the broker sent none.
struct Quote {
  Symbol symbol;
  int64_t bid_cents = 0;
  int64_t ask_cents = 0;
  int64_t last_cents = 0;
  uint64_t volume = 0;
  std::chrono::system_clock::time_point timestamp;  // when the quote was assembled
};

}  // namespace tessarin::broker

#endif  // TESSARIN_BROKER_TYPES_H_
