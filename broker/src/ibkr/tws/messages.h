// The messages this client exchanges with TWS, for negotiated server versions
// 157..176: encoders for the requests it sends, and the typed items its
// response streams deliver.
#ifndef TESSARIN_BROKER_IBKR_TWS_MESSAGES_H_
#define TESSARIN_BROKER_IBKR_TWS_MESSAGES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessarin::broker::tws {

// The version range announced in the handshake. Above 176 placeOrder changes
// shape, and from 201 message ids stop being text, so the range stops here.
inline constexpr int kMinServerVersion = 157;
inline constexpr int kMaxServerVersion = 176;

// The only instrument this client handles: a stock routed through SMART in USD.
struct StockContract {
  std::string symbol;
};

struct OrderRequest {
  std::string action;  // "BUY" or "SELL"
  double total_quantity = 0;
  std::string order_type;  // "MKT", "LMT", "STP", "STP LMT"
  std::optional<double> limit_price;
  std::optional<double> aux_price;  // the stop trigger
  std::string order_ref;
};

// ---- outgoing ----------------------------------------------------------------------------

std::string start_api_frame(int32_t client_id);
std::string req_ids_frame();
std::string req_account_summary_frame(int64_t req_id, std::string_view group, std::string_view tags);
std::string cancel_account_summary_frame(int64_t req_id);
std::string req_positions_frame();
std::string cancel_positions_frame();
std::string req_mkt_data_frame(int64_t req_id, const StockContract& contract, std::string_view generic_ticks,
                               bool snapshot, bool regulatory_snapshot);
std::string place_order_frame(int server_version, int64_t order_id, const StockContract& contract,
                              const OrderRequest& order);
std::string cancel_order_frame(int server_version, int64_t order_id, std::string_view manual_cancel_time);

// ---- incoming ----------------------------------------------------------------------------

struct AccountValue {
  std::string account, tag, value, currency;
};
struct PositionItem {
  std::string account, symbol;
  double position = 0;
  double average_cost = 0;
};
struct TickPrice {
  int tick_type = 0;
  double price = 0;
};
// A size, string, generic or parameter tick: delivered so the stream shows
// progress, carrying nothing the adapter reads.
struct OtherTick {
  int message_id = 0;
};
struct OrderStatusItem {
  std::string status;
};
// An error or warning message of TWS addressed to this stream's id.
struct Notice {
  int code = 0;
  std::string message;
};

using Item = std::variant<AccountValue, PositionItem, TickPrice, OtherTick, OrderStatusItem, Notice>;

// Numeric fields as TWS writes them. An empty field reads as 0; anything else
// that is not a number is a protocol error (nullopt).
std::optional<int64_t> parse_int(std::string_view text);
std::optional<double> parse_double(std::string_view text);

// Warnings and notices that leave a request running (farm status, delayed data
// offered, order still accepted); any other error ends the request it names.
bool is_warning_code(int code);

}  // namespace tessarin::broker::tws

#endif  // TESSARIN_BROKER_IBKR_TWS_MESSAGES_H_
