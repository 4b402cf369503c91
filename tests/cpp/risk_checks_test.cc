// The risk engine at the limits of 64-bit arithmetic: products and positions
// that do not fit saturate (and run clean under UBSan), those that fit are exact.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "risk/src/checks.h"

namespace tessarin::risk {
namespace {

using broker::BrokerSide;

constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();

// create returns a result that value() unwraps. The tests rely on the default limits shown in the
// details: $100000 per order, 25% per position, 1.50x leverage, 30% short exposure and $1000000
// per batch.
RiskEngine engine(RiskConfig config = {}) { return RiskEngine::create(config).value(); }

// Sets the first three account fields to the given cents and the fourth to 0.
broker::Account equity(int64_t cents) { return {cents, cents, cents, 0}; }

Symbol sym(const char* text) { return Symbol::from_text(text); }

// Looks up a check by name. On a miss it records a failure and returns the first line so the test
// can continue, which needs a non-empty report.
const RiskCheck& find(const RiskReport& report, const std::string& name) {
  for (const RiskCheck& c : report) {
    if (c.name == name) return c;
  }
  ADD_FAILURE() << "no line " << name;
  return report.front();
}

TEST(RiskSaturation, OrderValueSaturatesAtTheSignedMaximum) {
  // kU64Max shares at kI64Max cents cannot fit, so the value stops at kI64Max and fails the
  // default limit, while r[2] only warns.
  const RiskReport r = engine().check_order({sym("X"), BrokerSide::Buy, kU64Max, kI64Max}, equity(1), {});
  // The saturated value, i64 max cents, rendered in dollars.
  EXPECT_EQ(r[0].status, RiskStatus::Fail);
  EXPECT_EQ(r[0].detail, "$92233720368547760 > $100000 max_order_value_cents");
  EXPECT_EQ(r[2].status, RiskStatus::Warn);
}

TEST(RiskSaturation, NegativeOrderValueSaturatesAtTheSignedMinimum) {
  // The negative price saturates the other way, at kI64Min, which passes as being under the limit.
  const RiskReport r = engine().check_order({sym("X"), BrokerSide::Buy, kU64Max, kI64Min}, equity(1), {});
  EXPECT_EQ(r[0].status, RiskStatus::Pass);
  EXPECT_EQ(r[0].detail, "$-92233720368547760 <= $100000 max_order_value_cents");
  EXPECT_EQ(r[2].status, RiskStatus::Pass);
}

TEST(RiskSaturation, NewPositionSaturatesBelowTheMinimum) {
  const std::vector<HeldPosition> held = {{sym("X"), kI64Min}};
  RiskConfig config;
  config.allow_short = false;
  const RiskReport r = engine(config).check_order({sym("X"), BrokerSide::Sell, kU64Max, 1}, equity(1), held);
  // |i64 min| saturates to i64 max, times 1 cent over 1 cent of equity.
  EXPECT_EQ(r[1].status, RiskStatus::Fail);
  EXPECT_EQ(r[1].detail, "922337203685477580800.0% (X) > 25.0% limit");
  // With allow_short off, the report has a fourth line, the short-selling check.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[3].name, "Short selling");
}

TEST(RiskSaturation, BuyOverMaximumPositionStaysAtTheMaximum) {
  const std::vector<HeldPosition> held = {{sym("X"), kI64Max}};
  // The held kI64Max plus the buy stays at kI64Max, and that value over kI64Max cents of equity
  // gives 100.0%.
  const RiskReport r = engine().check_order({sym("X"), BrokerSide::Buy, kU64Max, kI64Max}, equity(kI64Max), held);
  EXPECT_EQ(r[1].detail, "100.0% (X) > 25.0% limit");
}

TEST(RiskSaturation, InRangeResultsAreExact) {
  // 2^62 - 1 shares at 2 cents: the largest product below 2^63 is kept exactly.
  const uint64_t q = (uint64_t{1} << 62) - 1;
  RiskConfig config;
  config.max_order_value_cents = kI64Max - 1;
  // 2 * q = 2^63 - 2 passes a limit of kI64Max - 1 and fails one of 2 * q - 1, a single cent over,
  // so nothing is rounded.
  const RiskReport r = engine(config).check_order({sym("X"), BrokerSide::Buy, q, 2}, equity(1), {});
  EXPECT_EQ(r[0].status, RiskStatus::Pass);
  config.max_order_value_cents = static_cast<int64_t>(2 * q) - 1;
  const RiskReport over = engine(config).check_order({sym("X"), BrokerSide::Buy, q, 2}, equity(1), {});
  EXPECT_EQ(over[0].status, RiskStatus::Fail);
}

TEST(RiskSaturation, BatchExposureAndTotalsSaturate) {
  const std::vector<OrderLine> orders = {
      {sym("A"), BrokerSide::Sell, kU64Max, kI64Min},
      {sym("B"), BrokerSide::Buy, kU64Max, kI64Max},
  };
  const std::vector<HeldPosition> held = {{sym("A"), kI64Min}, {sym("B"), kI64Max}};
  // Both orders and both holdings sit at the limits, so leverage, short exposure and the batch
  // total saturate rather than wrap; Weight allocation comes last in the report.
  const RiskReport r = engine().check_batch(orders, equity(1), held, {});
  EXPECT_EQ(find(r, "Leverage").detail, "9223372036854775808.00x > 1.50x limit");
  EXPECT_EQ(find(r, "Short exposure").detail, "922337203685477580800.0% > 30.0% limit");
  EXPECT_EQ(find(r, "Max batch value").detail, "$92233720368547760 > $1000000 max_batch_value_cents");
  EXPECT_EQ(r.back().name, "Weight allocation");
}

TEST(RiskSaturation, BatchQuantityIsCappedAtTheSignedMaximum) {
  // A quantity above 2^63 - 1 counts as 2^63 - 1 shares: at 1 cent the order
  // value is exactly i64 max.
  RiskConfig config;
  config.max_order_value_cents = kI64Max - 1;
  config.max_batch_value_cents = 0;
  const std::vector<OrderLine> orders = {{sym("A"), BrokerSide::Buy, kU64Max, -1}};
  const RiskReport r = engine(config).check_batch(orders, equity(kI64Max), {}, {});
  // Leverage 1.00x is kI64Max of order value over kI64Max of equity. The order value is one cent
  // over its limit, although both render as the same dollar amount.
  EXPECT_EQ(find(r, "Leverage").detail, "1.00x <= 1.50x limit");
  EXPECT_EQ(find(r, "Max order value").detail,
            "A: $92233720368547760 > $92233720368547760 max_order_value_cents");
}

}  // namespace
}  // namespace tessarin::risk
