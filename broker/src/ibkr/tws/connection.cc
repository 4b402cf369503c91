/*
 * Implements the TWS connection: connect_socket opens a non-blocking TCP socket, then
 * Connection::open sends the version range and reads the two-field reply on the calling thread. It
 * then sends the start-API frame and routes messages until both nextValidId and managedAccounts
 * have arrived, and finally hands the same decoder to a reader thread. The reader decodes frames,
 * and route() appends each message to the StreamState registered under its request id, its order
 * id or the single positions slot, waking waiters through the condition variable. Requests
 * register their stream under mu before sending under write_mu, so a reply cannot arrive before
 * its stream exists. Once reading fails, fail_all stamps every stream with the reason and sets
 * closed, after which new requests fail at once.
 */
#include "broker/src/ibkr/tws/connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "broker/src/ibkr/tws/frame.h"
#include "src/format.h"

namespace tessarin::broker::tws {

using Clock = std::chrono::steady_clock;

// The reader fills one request's stream and Subscription::next drains it; both the map entry and
// the Subscription hold it by shared_ptr, so fail_all can clear the maps while the Subscription
// can still read `failure`.
struct StreamState {
  std::deque<Item> items;
  bool ended = false;
  // Once `ended` is set, deliver drops any later items for this stream; a failure is reported only
  // after the queued items are taken.
  std::string failure;  // why the stream broke; empty while it is sound
};

// Everything the reader thread and the calling thread share, under `mu`.
struct Shared {
  explicit Shared(std::shared_ptr<const Log> log) : log(std::move(log)) {}

  std::shared_ptr<const Log> log;
  // Set once in open before the reader starts; closed by open's fail path or by the Connection
  // destructor after the reader is joined.
  int fd = -1;
  std::mutex write_mu;  // one writer at a time on the socket

  std::mutex mu;
  std::condition_variable cv;
  // Keys start at kFirstRequestId, so they cannot collide with the order ids used in `orders`.
  std::map<int64_t, std::shared_ptr<StreamState>> requests;  // by request id
  std::map<int64_t, std::shared_ptr<StreamState>> orders;    // by order id
  // Only one positions stream is registered at a time; a second positions() request replaces it,
  // and the earlier Subscription receives no further items.
  std::shared_ptr<StreamState> positions;
  // Counts nextValidId messages so next_valid_id can tell a fresh answer from the value already
  // held in last_valid_id.
  uint64_t ids_received = 0;
  int64_t last_valid_id = 0;
  bool accounts_received = false;
  // fail_all keeps the first reason given; a non-empty value makes every request method fail with
  // it.
  std::string closed;  // why the connection broke; empty while it is open
  // Set by the Connection destructor so read_loop reports a plain close instead of logging a lost
  // connection.
  bool stopping = false;

  // Started at the end of open and joined in the Connection destructor.
  std::thread reader;
};

namespace {

constexpr char kTimeoutSuffix[] = " timed out after 30 s";
// Kept short because it bounds the send made from the Subscription destructor, which blocks its
// caller.
constexpr std::chrono::seconds kCancelSendTimeout{1};

// Incoming message ids.
constexpr int64_t kTickPrice = 1;
constexpr int64_t kTickSize = 2;
constexpr int64_t kOrderStatus = 3;
constexpr int64_t kErrorMessage = 4;
constexpr int64_t kNextValidId = 9;
constexpr int64_t kManagedAccounts = 15;
constexpr int64_t kTickGeneric = 45;
constexpr int64_t kTickString = 46;
constexpr int64_t kTickSnapshotEnd = 57;
constexpr int64_t kMarketDataType = 58;
constexpr int64_t kPosition = 61;
constexpr int64_t kPositionEnd = 62;
constexpr int64_t kAccountSummary = 63;
constexpr int64_t kAccountSummaryEnd = 64;
constexpr int64_t kTickReqParams = 81;

// Request ids start far above any order id TWS hands out, so an error message
// naming an id finds the one stream it belongs to.
constexpr int64_t kFirstRequestId = 1 << 30;

// Formats errno as its strerror text followed by the number, e.g. "Connection refused (os error
// 111)".
std::string os_error(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

// Clamps to 0 once the deadline has passed, so poll returns at once, and caps at 2^30 ms so the
// count fits the int that poll takes; a deadline 1500 ms away gives 1500.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, 1 << 30));
}

// Waits for `events` on fd; false on time-out. Retries interrupted waits.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, remaining_ms(deadline));
    if (r > 0) return true;
    if (r == 0) return false;
    // Any poll failure other than EINTR returns true so the following send, recv or getsockopt
    // reports the real error.
    if (errno != EINTR) return true;  // let the following call report the error
  }
}

// Sends all of `data`; the error text, or empty on success.
std::string send_all(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that
    // would end the process.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for(fd, POLLOUT, deadline)) return "timed out sending a request";
      continue;
    }
    // A zero-byte send with data still pending is treated as a closed connection.
    return n < 0 ? os_error(errno) : "connection closed";
  }
  return {};
}

// Opens a non-blocking TCP connection to the first address that accepts.
Outcome<int> connect_socket(const std::string& host, uint16_t port, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // getaddrinfo would read the name only up to a NUL and connect elsewhere.
  if (host.find('\0') != std::string::npos) return Unexpected(std::string("host name holds a NUL character"));
  // The port goes in as a numeric service string, so no service-name lookup is involved.
  const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) return Unexpected(std::string(gai_strerror(rc)));
  // Holds the failure of the last address tried; it stays "no address" only if the resolved list
  // is empty.
  std::string error = "no address";
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    // Non-blocking, so connect returns EINPROGRESS and the shared deadline governs the wait;
    // CLOEXEC keeps the socket out of child processes.
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      error = os_error(errno);
      continue;
    }
    int err = 0;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) < 0) {
      err = errno;
      if (err == EINPROGRESS) {
        // A time-out on one address ends the whole attempt rather than trying the next, because
        // every address shares the same deadline.
        if (!wait_for(fd, POLLOUT, deadline)) {
          ::close(fd);
          freeaddrinfo(found);
          return Unexpected(std::string("timed out after 10 s waiting for the TCP connection"));
        }
        socklen_t len = sizeof err;
        // SO_ERROR yields the outcome of the asynchronous connect; zero means connected.
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      }
    }
    if (err == 0) {
      // Requests are small single frames: send each at once instead of waiting
      // for the previous one's acknowledgement.
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      freeaddrinfo(found);
      return fd;
    }
    // Keeps this address's error and moves on to the next address.
    error = os_error(err);
    ::close(fd);
  }
  freeaddrinfo(found);
  return Unexpected(std::move(error));
}

std::string version_announcement() {
  const std::string range =
      concat({"v", std::to_string(kMinServerVersion), "..", std::to_string(kMaxServerVersion)});
  // The four-byte string_view keeps the NUL after "API", which a plain C-string conversion would
  // cut off; the range text "v<min>..<max>" follows with its length prefix.
  return concat({std::string_view("API\0", 4), length_prefix(static_cast<uint32_t>(range.size())), range});
}

// ---- routing of incoming messages (called with Shared::mu held) ------------------------

struct Fields {
  // Refers to the caller's fields, which must outlive this helper.
  const std::vector<std::string>& f;
  // Set by the last failed check; route returns it, and a non-empty value makes the caller drop
  // the connection as a protocol error.
  std::string error;

  // Called before indexing, so every later f[i] with i < n is in range.
  bool need(size_t n) {
    if (f.size() >= n) return true;
    error = "message " + f[0] + " has " + std::to_string(f.size()) + " fields, expected at least " +
            std::to_string(n);
    return false;
  }
  std::optional<int64_t> integer(size_t i) {
    auto v = parse_int(f[i]);
    if (!v) error = "message " + f[0] + ": field " + std::to_string(i) + " is not an integer";
    return v;
  }
  std::optional<double> number(size_t i) {
    auto v = parse_double(f[i]);
    if (!v) error = "message " + f[0] + ": field " + std::to_string(i) + " is not a number";
    return v;
  }
};

// The raw pointer is valid only while mu is held and the map entry is not erased.
StreamState* find(std::map<int64_t, std::shared_ptr<StreamState>>& streams, int64_t id) {
  const auto it = streams.find(id);
  return it == streams.end() ? nullptr : it->second.get();
}

// A null stream (an unknown id, or no positions subscription) or an ended one silently drops the
// item.
void deliver(StreamState* stream, Item item) {
  if (stream != nullptr && !stream->ended) stream->items.push_back(std::move(item));
}

void end(StreamState* stream) {
  if (stream != nullptr) stream->ended = true;
}

// A negative id is a connection-wide notice and is only logged at Info; an id with no stream is
// logged at Warn; otherwise the notice goes to the stream.
void route_error(Shared& s, int64_t id, int64_t code, const std::string& message) {
  if (id < 0) {
    s.log->write(LogLevel::Info, kClientTarget,
                 [&] { return "TWS notice " + std::to_string(code) + ": " + message; });
    return;
  }
  StreamState* stream = find(s.requests, id);
  if (stream == nullptr) stream = find(s.orders, id);
  if (stream == nullptr) {
    s.log->write(LogLevel::Warn, kClientTarget, [&] {
      return "TWS error " + std::to_string(code) + " for id " + std::to_string(id) + ": " + message;
    });
    return;
  }
  deliver(stream, Notice{static_cast<int>(code), message});
  // Warning codes leave the stream open so later statuses can still arrive; any other code ends
  // it.
  if (!is_warning_code(static_cast<int>(code))) end(stream);
}

// Routes one message to its stream; the protocol error text, or empty.
std::string route(Shared& s, const std::vector<std::string>& f) {
  Fields m{f, {}};
  const auto id = parse_int(f[0]);
  // An empty first field is refused along with a non-numeric one.
  if (!id || f[0].empty()) return "message id '" + f[0] + "' is not a number";
  switch (*id) {
    case kTickPrice: {
      // Five fields are needed because the request id, tick type and price sit at indexes 2, 3 and
      // 4.
      if (!m.need(5)) break;
      const auto req = m.integer(2), type = m.integer(3);
      const auto price = m.number(4);
      if (req && type && price) deliver(find(s.requests, *req), TickPrice{static_cast<int>(*type), *price});
      break;
    }
    case kTickSize:
    case kTickGeneric:
    case kTickString:
    case kMarketDataType:
    case kTickReqParams: {
      // tickReqParams carries its request id in field 1; the other tick kinds carry it in field 2.
      const size_t at = *id == kTickReqParams ? 1 : 2;
      if (!m.need(at + 1)) break;
      if (const auto req = m.integer(at)) deliver(find(s.requests, *req), OtherTick{static_cast<int>(*id)});
      break;
    }
    case kTickSnapshotEnd:
    case kAccountSummaryEnd:
      if (!m.need(3)) break;
      // Both end markers carry the request id in field 2 and only end the stream.
      if (const auto req = m.integer(2)) end(find(s.requests, *req));
      break;
    case kAccountSummary:
      if (!m.need(7)) break;
      if (const auto req = m.integer(2)) deliver(find(s.requests, *req), AccountValue{f[3], f[4], f[5], f[6]});
      break;
    case kPosition: {
      // The position count and average cost sit at indexes 14 and 15, so sixteen fields are
      // required.
      if (!m.need(16)) break;
      const auto position = m.number(14), cost = m.number(15);
      if (position && cost) deliver(s.positions.get(), PositionItem{f[2], f[4], *position, *cost});
      break;
    }
    case kPositionEnd:
      // No fields are read, so no length check is needed.
      end(s.positions.get());
      break;
    case kOrderStatus:
      if (!m.need(3)) break;
      // The order id is in field 1 and the status text in field 2.
      if (const auto order = m.integer(1)) deliver(find(s.orders, *order), OrderStatusItem{f[2]});
      break;
    case kErrorMessage: {
      if (!m.need(5)) break;
      const auto target = m.integer(2), code = m.integer(3);
      if (target && code) route_error(s, *target, *code, f[4]);
      break;
    }
    case kNextValidId:
      if (!m.need(3)) break;
      // Updates the value and the counter together, so a waiter that sees the counter move also
      // sees the new id.
      if (const auto next = m.integer(2)) {
        s.last_valid_id = *next;
        ++s.ids_received;
      }
      break;
    case kManagedAccounts:
      // Only the arrival matters, for open's readiness check; the account list is not kept.
      s.accounts_received = true;
      break;
    default:
      break;  // open orders, executions and the rest: not requested here
  }
  return m.error;
}

// Ends every stream with `reason` and refuses further requests.
void fail_all(Shared& s, const std::string& reason) {
  std::lock_guard lock(s.mu);
  if (s.closed.empty()) s.closed = reason;
  // Entries are removed from the maps, but each StreamState lives on through its Subscription,
  // which then reads the failure after draining its queued items.
  for (auto* streams : {&s.requests, &s.orders}) {
    for (auto& [id, stream] : *streams) stream->failure = reason;
    streams->clear();
  }
  if (s.positions) s.positions->failure = reason;
  s.positions.reset();
  // Wakes Subscription::next and next_valid_id so they see the failure instead of waiting out
  // their time-outs.
  s.cv.notify_all();
}

// Takes the decoder by value so bytes already buffered after the handshake are routed first. It
// loops until recv reports an error or end of stream (the destructor's shutdown causes the latter)
// or until decoding or routing fails.
void read_loop(Shared* s, FrameDecoder decoder) {
  std::vector<char> buf(1 << 16);
  std::vector<std::string> fields;
  std::string reason;
  for (;;) {
    pollfd p{s->fd, POLLIN, 0};
    // No time-out: the reader waits indefinitely and relies on shutdown or the peer to end the
    // wait.
    if (poll(&p, 1, -1) < 0 && errno == EINTR) continue;
    const ssize_t n = ::recv(s->fd, buf.data(), buf.size(), 0);
    // EAGAIN can occur because the socket is non-blocking.
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) {
      // Bytes still pending in the decoder show that the peer closed partway through a frame.
      reason = n < 0 ? "socket error: " + os_error(errno)
               : decoder.pending() > 0 ? "connection closed by TWS in the middle of a message"
                                       : "connection closed by TWS";
      break;
    }
    decoder.feed(std::string_view(buf.data(), static_cast<size_t>(n)));
    std::string error;
    DecodeStep step;
    while ((step = decoder.next(fields, error)) == DecodeStep::kMessage) {
      // The lock is taken per message so waiting readers can run between messages.
      std::lock_guard lock(s->mu);
      error = route(*s, fields);
      s->cv.notify_all();
      if (!error.empty()) break;
    }
    // Catches both a routing error and a decode error, since decoder.next writes to the same
    // `error` string.
    if (!error.empty()) {
      reason = "protocol error: " + error;
      break;
    }
  }
  bool stopping = false;
  {
    std::lock_guard lock(s->mu);
    stopping = s->stopping;
  }
  // During a deliberate shutdown the reason is replaced and no warning is logged.
  if (stopping) reason = "connection closed";
  else s->log->write(LogLevel::Warn, kClientTarget, [&] { return "Connection to TWS lost: " + reason; });
  fail_all(*s, reason);
}

// Reads and routes messages on the calling thread until `done()` holds.
std::string handshake_wait(Shared& s, FrameDecoder& decoder, Clock::time_point deadline, const char* stage,
                           const auto& done) {
  std::vector<char> buf(1 << 16);
  std::vector<std::string> fields;
  for (;;) {
    std::string error;
    DecodeStep step;
    // Buffered messages are drained before reading more, so anything that arrived in the same read
    // as the previous stage's answer is handled by the next stage or by the reader.
    while ((step = decoder.next(fields, error)) == DecodeStep::kMessage) {
      if (done(fields)) return {};
    }
    if (step == DecodeStep::kError) return "protocol error: " + error;
    // Uses the deadline shared by the whole open sequence, not a fresh time-out per stage.
    if (!wait_for(s.fd, POLLIN, deadline)) return std::string("timed out after 10 s waiting for ") + stage;
    const ssize_t n = ::recv(s.fd, buf.data(), buf.size(), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return os_error(errno);
    if (n == 0) return std::string("connection closed by TWS while waiting for ") + stage;
    decoder.feed(std::string_view(buf.data(), static_cast<size_t>(n)));
  }
}

}  // namespace

// ---- Subscription ------------------------------------------------------------------------

Subscription::Subscription(std::shared_ptr<Shared> shared, std::shared_ptr<StreamState> state, std::string what,
                           std::string cancel_frame)
    : shared_(std::move(shared)),
      state_(std::move(state)),
      what_(std::move(what)),
      cancel_frame_(std::move(cancel_frame)),
      deadline_(Clock::now() + kRequestTimeout) {}

// Erases this stream from every registry first so the reader stops filling it, then sends the
// cancel frame only while the connection is open and a cancel frame exists; send errors are
// ignored.
Subscription::~Subscription() {
  if (!shared_) return;  // moved from
  bool open = false;
  {
    std::lock_guard lock(shared_->mu);
    for (auto* streams : {&shared_->requests, &shared_->orders}) {
      std::erase_if(*streams, [&](const auto& entry) { return entry.second == state_; });
    }
    if (shared_->positions == state_) shared_->positions.reset();
    open = shared_->closed.empty();
  }
  if (open && !cancel_frame_.empty()) {
    std::lock_guard write(shared_->write_mu);
    (void)send_all(shared_->fd, cancel_frame_, Clock::now() + kCancelSendTimeout);
  }
}

// deadline_ is fixed when the Subscription is built, so the request time-out bounds the whole
// stream, not each item. Queued items come before a failure, and a failure comes before the end
// marker.
Subscription::Next Subscription::next() {
  std::unique_lock lock(shared_->mu);
  for (;;) {
    if (!state_->items.empty()) {
      Item item = std::move(state_->items.front());
      state_->items.pop_front();
      return item;
    }
    if (!state_->failure.empty()) return Failure{state_->failure};
    if (state_->ended) return End{};
    // On a time-out the state is checked again, because a notify racing with the deadline may have
    // delivered something; a spurious wake-up just loops.
    if (shared_->cv.wait_until(lock, deadline_) == std::cv_status::timeout && state_->items.empty() &&
        !state_->ended && state_->failure.empty()) {
      return Failure{what_ + kTimeoutSuffix};
    }
  }
}

// ---- Connection ----------------------------------------------------------------------------

Connection::Connection(std::shared_ptr<Shared> shared, int server_version)
    : shared_(std::move(shared)), server_version_(server_version), next_request_id_(kFirstRequestId) {}

// stopping is set before shutdown so read_loop does not log a lost connection. shutdown wakes the
// reader's poll, and the join comes before close so the reader never uses a closed or reused
// descriptor.
Connection::~Connection() {
  {
    std::lock_guard lock(shared_->mu);
    shared_->stopping = true;
  }
  ::shutdown(shared_->fd, SHUT_RDWR);
  if (shared_->reader.joinable()) shared_->reader.join();
  ::close(shared_->fd);
}

Outcome<std::unique_ptr<Connection>> Connection::open(const std::string& host, uint16_t port, int32_t client_id,
                                                      std::shared_ptr<const Log> log) {
  // One deadline covers TCP connect, the handshake reply and readiness together.
  const auto deadline = Clock::now() + kConnectTimeout;
  auto fd = connect_socket(host, port, deadline);
  if (!fd.ok()) return Unexpected(fd.error());
  auto shared = std::make_shared<Shared>(std::move(log));
  shared->fd = *fd;
  // The reader has not started yet, so closing the socket here is all the cleanup needed.
  const auto fail = [&](std::string error) -> Outcome<std::unique_ptr<Connection>> {
    ::close(shared->fd);
    return Unexpected(std::move(error));
  };

  if (auto e = send_all(shared->fd, version_announcement(), deadline); !e.empty()) return fail(e);
  FrameDecoder decoder;
  int version = 0;
  std::string reply_error;
  // The reply is the first message of exactly two fields: version and time.
  auto e = handshake_wait(*shared, decoder, deadline, "the handshake reply", [&](const auto& f) {
    // Messages with any other field count are skipped while waiting for the reply.
    if (f.size() != 2) return false;
    const auto v = parse_int(f[0]);
    if (!v || f[0].empty()) {
      reply_error = "protocol error: server version '" + f[0] + "' is not a number";
    } else {
      // Clamping keeps an oversized value from overflowing int; the range check below then decides
      // whether the version is accepted.
      version = static_cast<int>(std::clamp<int64_t>(*v, -1, 1 << 20));
    }
    // A bad version still ends the wait; its error travels in reply_error.
    return true;
  });
  if (e.empty()) e = reply_error;
  if (e.empty() && (version < kMinServerVersion || version > kMaxServerVersion)) {
    e = "server version " + std::to_string(version) + " is outside the supported range " +
        std::to_string(kMinServerVersion) + ".." + std::to_string(kMaxServerVersion);
  }
  if (!e.empty()) return fail(e);
  if (auto e2 = send_all(shared->fd, start_api_frame(client_id), deadline); !e2.empty()) return fail(e2);

  // The API is ready once both nextValidId and managedAccounts have arrived,
  // in either order.
  std::string route_error;
  // Routed under mu so that ids_received, last_valid_id and accounts_received are set before the
  // reader exists; no streams are registered yet, so data items are dropped.
  e = handshake_wait(*shared, decoder, deadline, "nextValidId and managedAccounts", [&](const auto& f) {
    std::lock_guard lock(shared->mu);
    route_error = route(*shared, f);
    return !route_error.empty() || (shared->ids_received > 0 && shared->accounts_received);
  });
  if (e.empty() && !route_error.empty()) e = "protocol error: " + route_error;
  if (!e.empty()) return fail(e);

  // The constructor is private, so make_unique cannot be used here.
  std::unique_ptr<Connection> connection(new Connection(shared, version));
  // The reader gets a raw pointer to Shared; the Connection holds shared_ and joins the thread in
  // its destructor, so Shared outlives the reader.
  shared->reader = std::thread(read_loop, shared.get(), std::move(decoder));
  return connection;
}

// Registering before sending means the reader always finds the stream for the reply. A negative
// key selects the positions slot, and order_stream selects the order map.
Outcome<Subscription> Connection::request(int64_t key, bool order_stream, const std::string& frame,
                                          std::string what, std::string cancel_frame) {
  auto state = std::make_shared<StreamState>();
  {
    std::lock_guard lock(shared_->mu);
    if (!shared_->closed.empty()) return Unexpected(shared_->closed);
    if (key < 0) {
      shared_->positions = state;
    } else {
      (order_stream ? shared_->orders : shared_->requests)[key] = state;
    }
  }
  // Built before the send so that, if the send fails, its destructor removes the registration.
  Subscription sub(shared_, state, std::move(what), std::move(cancel_frame));
  std::string error;
  {
    std::lock_guard write(shared_->write_mu);
    error = send_all(shared_->fd, frame, Clock::now() + kRequestTimeout);
  }
  if (!error.empty()) return Unexpected(error);  // the subscription unregisters itself
  return sub;
}

Outcome<Subscription> Connection::account_summary(std::string_view group, std::string_view tags) {
  // The atomic increment gives each request a distinct id counting up from kFirstRequestId.
  const int64_t id = next_request_id_++;
  return request(id, false, req_account_summary_frame(id, group, tags), "account summary",
                 cancel_account_summary_frame(id));
}

Outcome<Subscription> Connection::positions() {
  // Key -1 routes this request into the single positions slot.
  return request(-1, false, req_positions_frame(), "positions", cancel_positions_frame());
}

Outcome<Subscription> Connection::market_data(const StockContract& contract, std::string_view generic_ticks,
                                              bool snapshot, bool regulatory_snapshot) {
  const int64_t id = next_request_id_++;
  // An empty cancel frame means nothing is sent when the Subscription is dropped.
  return request(id, false, req_mkt_data_frame(id, contract, generic_ticks, snapshot, regulatory_snapshot),
                 "market data for " + contract.symbol, {});
}

// Takes a snapshot of the counter before sending, then waits for it to rise. Any nextValidId
// arriving after the snapshot counts as the answer.
Outcome<int64_t> Connection::next_valid_id() {
  uint64_t before = 0;
  {
    std::lock_guard lock(shared_->mu);
    if (!shared_->closed.empty()) return Unexpected(shared_->closed);
    before = shared_->ids_received;
  }
  {
    std::lock_guard write(shared_->write_mu);
    if (auto e = send_all(shared_->fd, req_ids_frame(), Clock::now() + kRequestTimeout); !e.empty()) {
      return Unexpected(e);
    }
  }
  std::unique_lock lock(shared_->mu);
  const bool answered = shared_->cv.wait_until(lock, Clock::now() + kRequestTimeout, [&] {
    return shared_->ids_received > before || !shared_->closed.empty();
  });
  if (!answered) return Unexpected(std::string("next valid id") + kTimeoutSuffix);
  // The wait ended because the connection closed, with no new id, so the close reason is returned.
  if (shared_->ids_received == before) return Unexpected(shared_->closed);
  return shared_->last_valid_id;
}

// No stream is registered, so order statuses for this id are dropped unless a cancel_order stream
// exists for it.
Outcome<void> Connection::place_order(int64_t order_id, const StockContract& contract, const OrderRequest& order) {
  {
    std::lock_guard lock(shared_->mu);
    if (!shared_->closed.empty()) return Unexpected(shared_->closed);
  }
  std::lock_guard write(shared_->write_mu);
  const std::string e = send_all(shared_->fd, place_order_frame(server_version_, order_id, contract, order),
                                 Clock::now() + kRequestTimeout);
  if (!e.empty()) return Unexpected(e);
  return {};
}

Outcome<Subscription> Connection::cancel_order(int64_t order_id, std::string_view manual_cancel_time) {
  // Keyed by the order id in the order map, so orderStatus messages and error notices for that
  // order reach this stream.
  return request(order_id, true, cancel_order_frame(server_version_, order_id, manual_cancel_time),
                 "cancel of order " + std::to_string(order_id), {});
}

}  // namespace tessarin::broker::tws
