// Broker library internals Python cannot reach directly: the frame decoder on
// every way a byte stream can be cut, cents conversion, number parsing, the
// error texts and client order ids.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "broker/src/error.h"
#include "broker/src/ibkr/tws/frame.h"
#include "broker/src/ibkr/tws/messages.h"
#include "broker/src/parse.h"
#include "broker/src/types.h"

namespace tessarin::broker {
namespace {

using tws::DecodeStep;
using tws::FrameDecoder;
using tws::FrameWriter;

// Pulls messages until the decoder returns anything but kMessage, copying the reused field vector
// each time. The error out-parameter gets the decoder's text only when the loop stopped on kError,
// and is set to empty otherwise.
std::vector<std::vector<std::string>> decode_all(FrameDecoder& d, std::string* error = nullptr) {
  std::vector<std::vector<std::string>> out;
  std::vector<std::string> fields;
  std::string e;
  DecodeStep step;
  while ((step = d.next(fields, e)) == DecodeStep::kMessage) out.push_back(fields);
  if (error != nullptr) *error = step == DecodeStep::kError ? e : "";
  return out;
}

TEST(BrokerFrame, WriterAndDecoderRoundTrip) {
  // A frame is a 4-byte big-endian length, then each field followed by a NUL. Here that is 3 + 3 +
  // 1 + 7 = 14 payload bytes (0x0e) and 18 bytes in all; the empty field is a lone NUL.
  const std::string frame = FrameWriter().add("63").add(int64_t{-1}).add("").add_double(150.25).frame();
  // The literal is split after \x0e because a hex escape takes every hex digit that follows it.
  // The explicit length 18 keeps the embedded NULs.
  EXPECT_EQ(frame, std::string("\0\0\0\x0e" "63\0-1\0\0" "150.25\0", 18));
  FrameDecoder d;
  d.feed(frame);
  const auto messages = decode_all(d);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], (std::vector<std::string>{"63", "-1", "", "150.25"}));
}

TEST(BrokerFrame, EveryChunkingGivesTheSameMessages) {
  const std::string stream = FrameWriter().add("9").add("1").add("42").frame() +
                             FrameWriter().add("15").add("1").add("DU1,").frame();
  // Pieces of every size, from 1 byte up to the whole stream, cut the length prefix and the fields
  // at every offset.
  for (size_t chunk = 1; chunk <= stream.size(); ++chunk) {
    FrameDecoder d;
    std::vector<std::vector<std::string>> got;
    for (size_t at = 0; at < stream.size(); at += chunk) {
      d.feed(std::string_view(stream).substr(at, chunk));
      // Decoding after each piece means a partial frame must stay buffered across next() calls
      // until later feeds complete it.
      for (auto& m : decode_all(d)) got.push_back(m);
    }
    ASSERT_EQ(got.size(), 2u) << "chunk " << chunk;
    // The comma survives inside the field; only NUL separates fields.
    EXPECT_EQ(got[1][2], "DU1,");
    EXPECT_EQ(d.pending(), 0u);
  }
}

struct BadFrame {
  std::string bytes;
  std::string error;
};

TEST(BrokerFrame, MalformedFramesAreErrorsThatStay) {
  // Zero length is refused outright. \x01\0\0\0 reads as 2^24 and all-ones as 4294967295, so the
  // length is read unsigned and checked against a limit before any payload is awaited. A payload
  // whose last byte is not NUL is refused.
  const std::vector<BadFrame> cases = {
      {std::string("\0\0\0\0", 4), "empty frame"},
      {std::string("\x01\0\0\0", 4), "frame length 16777216 exceeds the limit"},
      {std::string("\xff\xff\xff\xff", 4), "frame length 4294967295 exceeds the limit"},
      {std::string("\0\0\0\x02" "ab", 6), "frame does not end with a field terminator"},
  };
  for (const BadFrame& c : cases) {
    FrameDecoder d;
    d.feed(c.bytes);
    std::string error;
    EXPECT_TRUE(decode_all(d, &error).empty());
    EXPECT_EQ(error, c.error);
    // A valid frame fed after the error yields nothing and the same error text, because the
    // decoder stays in its error state.
    d.feed(FrameWriter().add("9").frame());  // nothing is read after an error
    EXPECT_TRUE(decode_all(d, &error).empty());
    EXPECT_EQ(error, c.error);
  }
}

TEST(BrokerFrame, TruncatedFrameWaitsForMore) {
  FrameDecoder d;
  d.feed(std::string("\0\0\0\x05" "ab", 6));
  std::vector<std::string> fields;
  std::string error;
  // The header promises 5 payload bytes but only 2 arrived, so nothing is consumed and all 6 bytes
  // stay pending.
  EXPECT_EQ(d.next(fields, error), DecodeStep::kNeedMore);
  EXPECT_EQ(d.pending(), 6u);
}

TEST(BrokerMessages, NumericFieldsAsTwsWritesThem) {
  // An empty field reads as 0 for both parsers. parse_int refuses a decimal or exponent text and
  // trailing letters rather than returning a prefix.
  EXPECT_EQ(tws::parse_int(""), 0);
  EXPECT_EQ(tws::parse_int("-1"), -1);
  EXPECT_EQ(tws::parse_int("2147483647"), 2147483647);
  EXPECT_EQ(tws::parse_int("1.7976931348623157E308"), std::nullopt);
  EXPECT_EQ(tws::parse_int("12abc"), std::nullopt);
  EXPECT_EQ(tws::parse_double("5.0E-5"), 5.0e-5);
  EXPECT_EQ(tws::parse_double("Infinity"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(tws::parse_double("0.5"), 0.5);
  EXPECT_EQ(tws::parse_double(""), 0.0);
  EXPECT_EQ(tws::parse_double("1,5"), std::nullopt);
}

struct CentsCase {
  double dollars;
  int64_t cents;
};

TEST(BrokerParse, ToCentsRoundsTheFloatProductHalfAwayFromZero) {
  const std::vector<CentsCase> cases = {
      {0.125, 13}, {-0.125, -13}, {1.005, 100}, {150.25, 15025}, {-0.0, 0}, {1e16, 1000000000000000000},
  };
  for (const CentsCase& c : cases) {
    const auto r = to_cents("x", c.dollars);
    ASSERT_TRUE(r.ok()) << c.dollars;
    EXPECT_EQ(r.value(), c.cents) << c.dollars;
  }
}

TEST(BrokerParse, ToCentsFailures) {
  EXPECT_EQ(to_cents("ibkr tick.bid", std::nan("")).error().text(), "ibkr tick.bid received non-finite value: NaN");
  EXPECT_EQ(to_cents("l", -INFINITY).error().text(), "l received non-finite value: -inf");
  EXPECT_EQ(to_cents("l", 1e17).error().text(), "l out of i64 range after scaling: 100000000000000000");
  // 2^63 cents is out of range; the largest double below it is not.
  EXPECT_EQ(to_cents("l", 92233720368547758.08).error().kind(), BrokerErrorKind::OutOfRange);
  // The negated value passes because the i64 range reaches one further below zero than above it.
  EXPECT_TRUE(to_cents("l", -92233720368547758.08).ok());
}

struct ParseCase {
  const char* text;
  double value;
  bool warns;
};

TEST(BrokerParse, ParseFloatOrZero) {
  // Accepted: a leading plus, exponents, inf and Infinity in either sign, and 1e999, which becomes
  // infinity without a warning. Refused with one warning and a value of 0: empty text, letters,
  // thousands separators, surrounding spaces and hex.
  const std::vector<ParseCase> cases = {
      {"100000.00", 100000.0, false}, {"-12.5", -12.5, false},  {"+3", 3.0, false},
      {"1e3", 1000.0, false},         {"inf", INFINITY, false}, {"-Infinity", -INFINITY, false},
      {"", 0, true},                  {"abc", 0, true},         {"1,000.00", 0, true},
      {" 1", 0, true},                {"1 ", 0, true},          {"0x10", 0, true},
      {"1e999", INFINITY, false},
  };
  for (const ParseCase& c : cases) {
    std::vector<std::string> lines;
    Log log;
    // Each case gets a fresh log, so each case's warning count is its own.
    log.set_sink([&](const LogRecord& r) { lines.emplace_back(r.message); }, LogLevel::Warn);
    EXPECT_EQ(parse_f64_or_zero(log, "lbl", c.text), c.value) << c.text;
    EXPECT_EQ(lines.size(), c.warns ? 1u : 0u) << c.text;
  }
  std::vector<std::string> lines;
  Log log;
  log.set_sink([&](const LogRecord& r) { lines.emplace_back(std::string(r.target) + " " + std::string(r.message)); },
               LogLevel::Warn);
  // NaN parses to NaN with no warning; the single line asserted below comes from the next call.
  EXPECT_TRUE(std::isnan(parse_f64_or_zero(log, "l", "NaN")));
  parse_f64_or_zero(log, "ibkr account.BuyingPower", "a\"b\\c\n");
  ASSERT_EQ(lines.size(), 1u);
  // The offending text is quoted with its quote, backslash and newline escaped, and the record's
  // target is tessarin_broker::parse.
  EXPECT_EQ(lines[0], "tessarin_broker::parse ibkr account.BuyingPower: failed to parse \"a\\\"b\\\\c\\n\" as f64 "
                      "(invalid float literal); using 0");
}

TEST(BrokerLog, BelowThresholdNothingIsFormatted) {
  Log log;
  int formatted = 0;
  // Counts how often the lazy message is built: a write below the threshold, or with no sink,
  // builds nothing, and a write at the threshold builds it exactly once.
  const auto message = [&] {
    ++formatted;
    return std::string("x");
  };
  log.write(LogLevel::Error, kClientTarget, message);  // no sink: off
  log.set_sink([](const LogRecord&) {}, LogLevel::Info);
  log.write(LogLevel::Debug, kClientTarget, message);
  EXPECT_EQ(formatted, 0);
  log.write(LogLevel::Info, kClientTarget, message);
  EXPECT_EQ(formatted, 1);
}

// Pairs each factory's text with to_error, which must carry the same text into Error::external.
TEST(BrokerError, Texts) {
  const std::vector<std::pair<BrokerError, std::string>> cases = {
      {BrokerError::connection("x"), "connection error: x"},
      {BrokerError::order("y"), "order error: y"},
      {BrokerError::not_connected(), "not connected"},
      {BrokerError::invalid_symbol("Z"), "invalid symbol: Z"},
      {BrokerError::authentication("a"), "authentication error: a"},
      {BrokerError::rate_limited(), "rate limit exceeded"},
      {BrokerError::no_quote_for_market_order("AAPL"), "market order rejected: no NBBO quote available for AAPL"},
      {BrokerError::market_orders_disabled(), "market orders are disabled (strict-market-reject feature)"},
      {BrokerError::non_finite("l", 0.5), "l received non-finite value: 0.5"},
      {BrokerError::out_of_range("l", 1e17), "l out of i64 range after scaling: 100000000000000000"},
      {BrokerError::cancel_rejected(-5, "r"), "cancel rejected for order -5: r"},
      {BrokerError::connection_lost(7, -2), "connection lost during order execution (order_id=7, filled_quantity=-2)"},
      {BrokerError::reconnect_failed(3, "r"), "reconnect failed after 3 attempts: r"},
      {BrokerError::duplicate_order("id-1"), "duplicate order with client_order_id: id-1"},
      {BrokerError::other("plain"), "plain"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(error.text(), text);
    EXPECT_EQ(to_error(error), Error::external(text));  // a RuntimeError with the text in Python
  }
}

// The broker's order ids and the matching engine's never stand in for each other.
static_assert(!std::is_convertible_v<tessarin::OrderId, OrderId>);
static_assert(!std::is_convertible_v<OrderId, tessarin::OrderId>);
static_assert(!std::is_constructible_v<tessarin::OrderId, OrderId>);
static_assert(std::is_same_v<decltype(BrokerOrderStatus{}.id), OrderId>);

// Ids of 1 to 36 characters made of letters, digits, '.', '_' and '-' pass. Empty and 37-character
// ids fail with the length text, while a space, '/', '&' or non-ASCII bytes fail with the
// unsafe-characters text.
TEST(BrokerTypes, ClientOrderIdRules) {
  EXPECT_TRUE(ClientOrderId::make("a").ok());
  EXPECT_TRUE(ClientOrderId::make("Ab9._-").ok());
  EXPECT_TRUE(ClientOrderId::make(std::string(36, 'x')).ok());
  const std::string length = "order error: client_order_id must be 1..=36 ASCII-safe characters";
  const std::string unsafe = "order error: client_order_id contains unsafe query characters";
  EXPECT_EQ(ClientOrderId::make("").error().text(), length);
  EXPECT_EQ(ClientOrderId::make(std::string(37, 'x')).error().text(), length);
  for (const char* bad : {"a b", "a/b", "a&b", "caf\xc3\xa9"}) EXPECT_EQ(ClientOrderId::make(bad).error().text(), unsafe);
  EXPECT_EQ(order_state_text(OrderState::PartiallyFilled), "PartiallyFilled");
  EXPECT_EQ(side_text(BrokerSide::Sell), "Sell");
}

}  // namespace
}  // namespace tessarin::broker
