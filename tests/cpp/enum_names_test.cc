// The enumeration name tables: every table reads both ways, the parses are
// exact or ASCII-only case-insensitive as promised, and a malformed table is
// caught at compile time.
#include "enum_names.h"

#include <gtest/gtest.h>

#include <string>

#include "backtest/bar_prices.h"
#include "backtest/stop_tracker.h"
#include "order.h"
#include "result.h"
#include "side.h"
#include "stop.h"
#include "tif.h"

namespace tessarin {
namespace {

enum class Color : uint8_t { Red, Green };

// Rows out of enumerator order, and a lowercase text that is not the exact
// text lowercased, are refused.
static_assert(valid_names(EnumNames<Color, 2>{{{Color::Red, "Red", "red"}, {Color::Green, "Green", "green"}}}));
static_assert(!valid_names(EnumNames<Color, 2>{{{Color::Green, "Green", "green"}, {Color::Red, "Red", "red"}}}));
static_assert(!valid_names(EnumNames<Color, 2>{{{Color::Red, "Red", "red"}, {Color::Green, "Green", "gren"}}}));
static_assert(!valid_names(EnumNames<Color, 1>{{{Color::Red, "Red", "Red"}}}));

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Each row's texts lead back to its enumerator through every parse.
template <class Enum, size_t N>
void expect_round_trips(const EnumNames<Enum, N>& names) {
  for (const EnumName<Enum>& row : names) {
    SCOPED_TRACE(std::string(row.text));
    EXPECT_EQ(text_of(names, row.value), row.text);
    EXPECT_EQ(lower_text_of(names, row.value), row.lower);
    EXPECT_EQ(parse_text(names, row.text), row.value);
    EXPECT_EQ(parse_ascii_ci(names, row.lower), row.value);
    EXPECT_EQ(parse_ascii_ci(names, ascii_upper(row.text)), row.value);
    EXPECT_EQ(parse_ascii_ci(names, row.text), row.value);
  }
}

TEST(EnumNamesTest, EveryCoreTableReadsBothWays) {
  expect_round_trips(kSideNames);
  expect_round_trips(kTimeInForceNames);
  expect_round_trips(kOrderStatusNames);
  expect_round_trips(kStopStatusNames);
  expect_round_trips(kCancelErrorNames);
  expect_round_trips(kModifyErrorNames);
  expect_round_trips(kStopReasonNames);
  expect_round_trips(kFillPolicyNames);
}

TEST(EnumNamesTest, ExactParseKeepsLetterCase) {
  EXPECT_EQ(parse_text(kTimeInForceNames, "IOC"), TimeInForce::IOC);
  EXPECT_EQ(parse_text(kTimeInForceNames, "ioc"), std::nullopt);
  EXPECT_EQ(parse_text(kOrderStatusNames, "partiallyFilled"), std::nullopt);
}

class CaseInsensitiveRejectTest : public testing::TestWithParam<std::string> {};

// Only ASCII letters fold; nothing is trimmed, nothing matches by prefix.
TEST_P(CaseInsensitiveRejectTest, RefusesNearMisses) {
  EXPECT_EQ(parse_ascii_ci(kSideNames, GetParam()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(NearMisses, CaseInsensitiveRejectTest,
                         testing::Values(" buy", "buy ", "bu", "buyy", "", "b\xc3\xbcy", "\xef\xbd\x82uy",
                                         std::string("buy\0", 4)));

TEST(EnumNamesTest, ValueOutsideTheEnumerationReadsAsTheFirstRow) {
  EXPECT_EQ(text_of(kOrderStatusNames, static_cast<OrderStatus>(200)), "New");
  EXPECT_EQ(lower_text_of(kSideNames, static_cast<Side>(7)), "buy");
}

}  // namespace
}  // namespace tessarin
