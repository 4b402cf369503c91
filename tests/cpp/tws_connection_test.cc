// The TWS client against an in-process gateway thread: responses reach the
// stream of the request they name, interleaved or not, and a lost connection
// ends every open stream at once.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "broker/src/ibkr/ibkr_broker.h"
#include "broker/src/ibkr/tws/connection.h"
#include "broker/src/ibkr/tws/frame.h"

namespace tessarin::broker::tws {
namespace {

// Joins the fields into one framed message with FrameWriter.
std::string frame(std::initializer_list<std::string> fields) {
  FrameWriter w;
  for (const std::string& f : fields) w.add(f);
  return w.frame();
}

// A gateway that completes the handshake, then hands its socket to `script`.
class Gateway {
 public:
  // The zero-initialized port lets the kernel choose a free loopback port, which getsockname then
  // reads back.
  explicit Gateway(std::function<void(int fd, FrameDecoder& in)> script) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 1);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The thread accepts exactly one client, checks its handshake, runs the script on the socket
    // and then closes it.
    thread_ = std::thread([this, script] {
      const int fd = ::accept(listener_, nullptr, nullptr);
      FrameDecoder in;
      // "API\0", then the length-prefixed version range (the one text without a terminator).
      char head[8];
      ASSERT_EQ(::recv(fd, head, 8, MSG_WAITALL), 8);
      // The range's length is read from the prefix's last byte alone, which is enough for a range
      // this short.
      std::string range(static_cast<size_t>(head[7]), '\0');
      ASSERT_EQ(::recv(fd, range.data(), range.size(), MSG_WAITALL), static_cast<ssize_t>(range.size()));
      EXPECT_EQ(range, "v157..176");
      send(fd, frame({"176", "20250101 00:00:00 UTC"}));
      // The client's first message after the handshake reply must start with "71". Only after it
      // does the gateway send the two frames that complete the connection, the second of the same
      // kind that later answers next_valid_id with 77.
      std::vector<std::string> start = next(fd, in);
      ASSERT_FALSE(start.empty());
    EXPECT_EQ(start[0], "71");
      send(fd, frame({"15", "1", "DU1"}) + frame({"9", "1", "1"}));
      script(fd, in);
      ::close(fd);
    });
  }
  ~Gateway() {
    // Joining before closing the listener lets the script finish on a live socket.
    thread_.join();
    ::close(listener_);
  }
  uint16_t port() const { return port_; }

  static void send(int fd, const std::string& bytes) {
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE; a short send fails the
    // assertion.
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  // The next whole message from the client; empty once the client has closed.
  static std::vector<std::string> next(int fd, FrameDecoder& in) {
    std::vector<std::string> fields;
    std::string error;
    // The loop decodes buffered bytes first and reads from the socket only when no whole message
    // is ready.
    while (in.next(fields, error) != DecodeStep::kMessage) {
      if (!in_feed(fd, in)) return {};
    }
    return fields;
  }

 private:
  static bool in_feed(int fd, FrameDecoder& in) {
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // A return of zero (peer closed) or below (error) ends the feed.
    if (n <= 0) return false;
    in.feed(std::string_view(buf, static_cast<size_t>(n)));
    return true;
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

std::unique_ptr<Connection> open(const Gateway& g) {
  auto opened = Connection::open("127.0.0.1", g.port(), 3, std::make_shared<Log>());
  EXPECT_TRUE(opened.ok()) << opened.error();
  return std::move(*opened);
}

TEST(TwsConnection, InterleavedResponsesReachTheirStreams) {
  Gateway g([](int fd, FrameDecoder& in) {
    const auto summary = Gateway::next(fd, in);
    const auto market = Gateway::next(fd, in);
    ASSERT_EQ(summary.size(), 5u);
    ASSERT_EQ(market.size(), 20u);
    // Field 2 of each request holds its id, which the responses below echo to pick their stream.
    const std::string a = summary[2], m = market[2];
    Gateway::send(fd, frame({"1", "6", m, "1", "10.5", "1", "0"}) +
                          frame({"63", "1", a, "DU1", "NetLiquidation", "5", "USD"}) +
                          frame({"4", "2", m, "2104", "farm ok", ""}) +  // a warning: the stream goes on
                          frame({"57", "1", m}) + frame({"64", "1", a}));
    // The gateway waits for the cancel the client sends once the summary ends, so the socket is
    // not closed early.
    Gateway::next(fd, in);  // the account summary's cancel
  });
  auto c = open(g);
  auto summary = c->account_summary("All", "NetLiquidation");
  auto market = c->market_data({"AAPL"}, "", true, false);
  ASSERT_TRUE(summary.ok() && market.ok());
  // Each stream yields its own items in arrival order, unaffected by the interleaving on the wire.
  auto m1 = market->next();
  ASSERT_TRUE(std::holds_alternative<Item>(m1));
  EXPECT_EQ(std::get<TickPrice>(std::get<Item>(m1)).price, 10.5);
  EXPECT_EQ(std::get<Notice>(std::get<Item>(market->next())).code, 2104);
  EXPECT_TRUE(std::holds_alternative<Subscription::End>(market->next()));
  EXPECT_EQ(std::get<AccountValue>(std::get<Item>(summary->next())).value, "5");
  EXPECT_TRUE(std::holds_alternative<Subscription::End>(summary->next()));
}

TEST(TwsConnection, LostConnectionEndsEveryOpenStream) {
  Gateway g([](int fd, FrameDecoder& in) {
    Gateway::next(fd, in);
    Gateway::next(fd, in);
    Gateway::next(fd, in);
    // After one positions item the script returns and the socket closes, with all three streams
    // still open.
    Gateway::send(fd, frame({"61", "3", "DU1", "1", "A", "STK", "", "0", "", "", "X", "USD", "A", "A", "1", "2"}));
  });
  auto c = open(g);
  auto summary = c->account_summary("All", "NetLiquidation");
  auto market = c->market_data({"AAPL"}, "", true, false);
  auto positions = c->positions();
  ASSERT_TRUE(summary.ok() && market.ok() && positions.ok());
  // Items that arrived before the loss are still delivered first.
  EXPECT_TRUE(std::holds_alternative<Item>(positions->next()));
  // Every stream, including the one that just delivered an item, then reports the same failure.
  for (Subscription* s : {&*summary, &*market, &*positions}) {
    const auto next = s->next();
    ASSERT_TRUE(std::holds_alternative<Subscription::Failure>(next));
    EXPECT_EQ(std::get<Subscription::Failure>(next).error, "connection closed by TWS");
  }
  // Requests made after the loss fail at once with that error.
  EXPECT_EQ(c->positions().error(), "connection closed by TWS");
  EXPECT_EQ(c->next_valid_id().error(), "connection closed by TWS");
}

TEST(TwsConnection, AnErrorEndsTheRequestItNames) {
  Gateway g([](int fd, FrameDecoder& in) {
    const auto market = Gateway::next(fd, in);
    ASSERT_EQ(market.size(), 20u);
    // An error naming the market request delivers its notice and then ends that stream.
    Gateway::send(fd, frame({"4", "2", market[2], "200", "No security definition", ""}));
    const auto ids = Gateway::next(fd, in);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids[0], "8");
    Gateway::send(fd, frame({"9", "1", "77"}));
    Gateway::next(fd, in);  // waits for the client to close
  });
  auto c = open(g);
  auto market = c->market_data({"ZZZZ"}, "", true, false);
  ASSERT_TRUE(market.ok());
  EXPECT_EQ(std::get<Notice>(std::get<Item>(market->next())).message, "No security definition");
  EXPECT_TRUE(std::holds_alternative<Subscription::End>(market->next()));
  EXPECT_EQ(c->next_valid_id().value(), 77);
  // Closing the client here lets the gateway's last read see end of stream, so its thread can be
  // joined.
  c.reset();
}

// TWS keeps one positions stream per client: two callers on one broker must
// take turns, or the second takes over the first one's stream.
TEST(TwsConnection, ConcurrentCallsOnOneBrokerTakeTurns) {
  Gateway g([](int fd, FrameDecoder& in) {
    // The gateway reads strictly request, then cancel, twice over. Overlapping calls would put the
    // second request where the first one's cancel is expected.
    for (int call = 0; call < 2; ++call) {
      const auto request = Gateway::next(fd, in);
      ASSERT_FALSE(request.empty());
      EXPECT_EQ(request[0], "61");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the other caller is waiting by now
      Gateway::send(fd, frame({"61", "3", "DU1", "1", "AAPL", "STK", "", "0", "", "", "SMART", "USD", "AAPL",
                               "AAPL", "10", "150.25"}) +
                            frame({"62", "1"}));
      Gateway::next(fd, in);  // the cancel that ends the stream
    }
    Gateway::next(fd, in);  // waits for the client to close
  });
  ibkr::IbkrBroker broker("127.0.0.1", g.port(), 3);
  ASSERT_TRUE(broker.connect().ok());
  // Both results start as errors, so a call that never assigned its result fails the checks below.
  Result<std::vector<Position>> first = BrokerError::not_connected();
  Result<std::vector<Position>> second = BrokerError::not_connected();
  // The two positions calls run concurrently, and each must still get exactly one position with
  // quantity 10.
  std::thread other([&] { first = broker.positions(); });
  second = broker.positions();
  other.join();
  for (const auto* r : {&first, &second}) {
    ASSERT_TRUE(r->ok()) << r->error().text();
    ASSERT_EQ(r->value().size(), 1u);
    EXPECT_EQ(r->value()[0].quantity, 10);
  }
  // Disconnecting closes the socket that the gateway's final read waits on.
  ASSERT_TRUE(broker.disconnect().ok());
}

}  // namespace
}  // namespace tessarin::broker::tws
