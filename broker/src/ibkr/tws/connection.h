// A minimal TWS API client: one socket connection to TWS or IB Gateway, the
// handshake, and per-request response streams fed by a reader thread.
//
// Invariants and limits:
//   1. Every wait is bounded: connecting (TCP, handshake and readiness together)
//      gives up after kConnectTimeout, and each request's stream after
//      kRequestTimeout, with an error naming what timed out.
//   2. When the connection breaks (peer closed, socket error, malformed frame),
//      every open stream ends at once with the reason; later requests fail.
//   3. The reader thread touches only this connection's shared state, under its
//      mutex; requests are written from the calling thread.
#ifndef TESSARIN_BROKER_IBKR_TWS_CONNECTION_H_
#define TESSARIN_BROKER_IBKR_TWS_CONNECTION_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "broker/src/ibkr/tws/messages.h"
#include "broker/src/log.h"
#include "src/expected.h"

namespace tessarin::broker::tws {

// Generous enough for a slow gateway, short enough that a stalled one (an
// unanswered confirmation dialog, a half-open socket) does not hang the caller.
inline constexpr std::chrono::seconds kConnectTimeout{10};
inline constexpr std::chrono::seconds kRequestTimeout{30};

// A value, or the library's error text.
template <class T>
using Outcome = Expected<T, std::string>;

struct Shared;
struct StreamState;

// The responses to one request, in arrival order. Dropping it unsubscribes
// (account summary and positions are ongoing subscriptions on the TWS side).
class Subscription {
 public:
  Subscription(std::shared_ptr<Shared> shared, std::shared_ptr<StreamState> state, std::string what,
               std::string cancel_frame);
  Subscription(Subscription&&) noexcept = default;
  Subscription& operator=(Subscription&&) = delete;
  ~Subscription();

  struct End {};
  struct Failure {
    std::string error;  // lost connection or time-out
  };
  using Next = std::variant<Item, End, Failure>;

  // Blocks until the next item, the end marker, or a failure.
  Next next();

 private:
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<StreamState> state_;
  std::string what_;  // names the request in a time-out message
  std::string cancel_frame_;
  std::chrono::steady_clock::time_point deadline_;
};

class Connection {
 public:
  // Connects, announces versions kMinServerVersion..kMaxServerVersion, starts
  // the API and waits until TWS has sent nextValidId and managedAccounts.
  static Outcome<std::unique_ptr<Connection>> open(const std::string& host, uint16_t port, int32_t client_id,
                                                   std::shared_ptr<const Log> log);
  ~Connection();  // closes the socket and joins the reader thread
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int server_version() const { return server_version_; }

  Outcome<Subscription> account_summary(std::string_view group, std::string_view tags);
  Outcome<Subscription> positions();
  Outcome<Subscription> market_data(const StockContract& contract, std::string_view generic_ticks,
                                    bool snapshot, bool regulatory_snapshot);
  // Asks TWS for the next valid order id and waits for it.
  Outcome<int64_t> next_valid_id();
  // Sends the order; TWS's acknowledgements are not awaited.
  Outcome<void> place_order(int64_t order_id, const StockContract& contract, const OrderRequest& order);
  // Order-status items and notices about `order_id` after the cancel request.
  Outcome<Subscription> cancel_order(int64_t order_id, std::string_view manual_cancel_time);

 private:
  Connection(std::shared_ptr<Shared> shared, int server_version);

  // Registers a request stream and sends `frame`; the stream is removed again
  // when the send fails.
  Outcome<Subscription> request(int64_t key, bool order_stream, const std::string& frame, std::string what,
                                std::string cancel_frame);

  std::shared_ptr<Shared> shared_;
  int server_version_;
  std::atomic<int64_t> next_request_id_;
};

}  // namespace tessarin::broker::tws

#endif  // TESSARIN_BROKER_IBKR_TWS_CONNECTION_H_
