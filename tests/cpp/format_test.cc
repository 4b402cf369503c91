/*
 * Tests the formatting helpers: the shortest and debug text of doubles, fixed-point rounding, each
 * kind of template placeholder, escaping of debug text, and placeholder counting at compile time.
 * Each DoubleCase feeds both format_shortest and format_debug, and the fixed-point cases check
 * rounding against the stored binary value.
 */
#include "format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "text_template.h"

namespace tessarin {
namespace {

// In these cases the debug form differs from the shortest form only by an added ".0" on integral
// finite values; NaN and infinities are the same in both.
struct DoubleCase {
  double value;
  const char* shortest;
  const char* debug;
};

class FormatDoubleTest : public testing::TestWithParam<DoubleCase> {};

TEST_P(FormatDoubleTest, ShortestAndDebugForms) {
  const DoubleCase& c = GetParam();
  EXPECT_EQ(format_shortest(c.value), c.shortest);
  EXPECT_EQ(format_debug(c.value), c.debug);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormatDoubleTest,
    testing::Values(DoubleCase{1.0, "1", "1.0"}, DoubleCase{2.0, "2", "2.0"},
                    DoubleCase{0.05, "0.05", "0.05"}, DoubleCase{-0.5, "-0.5", "-0.5"},
                    DoubleCase{0.0, "0", "0.0"}, DoubleCase{-0.0, "-0", "-0.0"},
                    DoubleCase{1e21, "1000000000000000000000", "1000000000000000000000.0"},
                    DoubleCase{1.5e-7, "0.00000015", "0.00000015"},
                    DoubleCase{123.456, "123.456", "123.456"},
                    DoubleCase{0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
                    DoubleCase{std::numeric_limits<double>::quiet_NaN(), "NaN", "NaN"},
                    DoubleCase{std::numeric_limits<double>::infinity(), "inf", "inf"},
                    DoubleCase{-std::numeric_limits<double>::infinity(), "-inf", "-inf"}));

TEST(FormatFixedTest, RoundsHalfToEvenOnTheExactValue) {
  EXPECT_EQ(format_fixed(100.5, 2), "100.50");
  EXPECT_EQ(format_fixed(0.125, 2), "0.12");   // exactly representable tie: to even
  // 0.375 is also an exact tie; 7 is odd, so it rounds up to the even 8.
  EXPECT_EQ(format_fixed(0.375, 2), "0.38");
  EXPECT_EQ(format_fixed(1.005, 2), "1.00");   // 1.005 is stored slightly below the tie
  EXPECT_EQ(format_fixed(-0.0, 2), "-0.00");
  // The value rounds to zero but keeps its minus sign.
  EXPECT_EQ(format_fixed(-0.001, 2), "-0.00");
  // Doubles near 9.2e16 are 16 apart, so this literal is stored as 92233720368547760 and its cents
  // are lost.
  EXPECT_EQ(format_fixed(92233720368547758.07, 2), "92233720368547760.00");
  EXPECT_EQ(format_fixed(-1.7976931348623157e308, 2).size(), 313u);  // sign, 309 digits, ".00"
}

TEST(TextTemplateTest, EachPlaceholderKind) {
  EXPECT_EQ(format_template("a={} b={} c={} d={}", int64_t{-3}, uint64_t{18446744073709551615u}, true, "x"),
            "a=-3 b=18446744073709551615 c=true d=x");
  // {:?} prints 2.0 in debug form, and {:.0} sends the tie 2.5 to the even 2.
  EXPECT_EQ(format_template("{} {:?} {:.2} {:.0}", 2.0, 2.0, 0.125, 2.5), "2 2.0 0.12 2");
  EXPECT_EQ(format_template("{} {:?}", std::optional<double>(), std::optional<double>(1.0)), "None Some(1.0)");
  // Only {:?} wraps a present optional in Some(...); plain {} prints the inner value, and an empty
  // optional prints None.
  EXPECT_EQ(format_template("{:?} {}", std::optional<uint64_t>(7), std::optional<uint64_t>(7)), "Some(7) 7");
  EXPECT_EQ(format_template("{{{}}}", int64_t{1}), "{1}");
  EXPECT_EQ(format_template("no values"), "no values");
}

TEST(TextTemplateTest, DebugTextIsQuotedAndEscaped) {
  EXPECT_EQ(format_template("{:?}", std::string("a\"b\\c\n\t\x01\x7f")), "\"a\\\"b\\\\c\\n\\t\\u{1}\\u{7f}\"");
  EXPECT_EQ(format_template("{:?}", std::string("caf\xc3\xa9")), "\"caf\xc3\xa9\"");  // UTF-8 kept as is
}

TEST(TextTemplateTest, PlaceholdersAreCountedAtCompileTime) {
  static_assert(detail::count_placeholders("x={} y={:.3} z={:?}") == 3);
  static_assert(detail::count_placeholders("{{}}") == 0);
  // -1 marks a malformed template: an unknown spec or an unmatched brace.
  static_assert(detail::count_placeholders("{:x}") == -1);
  static_assert(detail::count_placeholders("{") == -1);
  static_assert(detail::count_placeholders("}") == -1);
}

}  // namespace
}  // namespace tessarin
