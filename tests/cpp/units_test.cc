// The unit types: one row per saturation rule of the header, and the mixes the
// types exist to refuse, checked at compile time.
#include "units.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <unordered_set>

#include "types.h"

namespace tessarin {
namespace {

// Nothing converts implicitly, in either direction, between units or to and
// from their numbers; the engine's order id is no broker order id.
static_assert(!std::is_convertible_v<int64_t, Cents>);
static_assert(!std::is_convertible_v<Cents, int64_t>);
static_assert(!std::is_constructible_v<MicroShares, Cents>);
static_assert(!std::is_constructible_v<Cents, MicroShares>);
static_assert(!std::is_convertible_v<OrderId, BrokerOrderId>);
static_assert(!std::is_convertible_v<BrokerOrderId, OrderId>);
static_assert(!std::is_constructible_v<BrokerOrderId, Cents>);
template <class A, class B>
concept Addable = requires(A a, B b) { a + b; };
static_assert(Addable<Cents, Cents>);
static_assert(!Addable<Cents, MicroShares>);
static_assert(!Addable<Cents, int64_t>);
static_assert(!Addable<BrokerOrderId, BrokerOrderId>);

TEST(UnitsTest, SaturationRules) {
  EXPECT_EQ(Cents(kI64Max) + Cents(1), Cents(kI64Max));
  EXPECT_EQ(Cents(kI64Min) - Cents(1), Cents(kI64Min));
  EXPECT_EQ(Cents(kI64Min) + Cents(-1), Cents(kI64Min));
  EXPECT_EQ(Cents(0) - Cents(kI64Min), Cents(kI64Max));
  EXPECT_EQ(-Cents(kI64Min), Cents(kI64Max));
  EXPECT_EQ(MicroShares(kI64Max) + MicroShares(kI64Max), MicroShares(kI64Max));
  EXPECT_EQ(Cents(-7) + Cents(3), Cents(-4));
  Cents total(kI64Max - 1);
  total += Cents(5);
  EXPECT_EQ(total, Cents(kI64Max));
  total -= Cents(kI64Max);
  EXPECT_EQ(total, Cents(0));
}

TEST(UnitsTest, ComparesAndHashesByValue) {
  EXPECT_LT(Cents(-1), Cents(0));
  EXPECT_GT(MicroShares(2), MicroShares(1));
  EXPECT_EQ(Cents(), Cents(0));
  EXPECT_EQ(BrokerOrderId(), BrokerOrderId(0));
  EXPECT_LT(BrokerOrderId(1), BrokerOrderId(kU64Max));
  EXPECT_EQ(BrokerOrderId(kU64Max).value(), kU64Max);
  const std::unordered_set<BrokerOrderId> ids{BrokerOrderId(3), BrokerOrderId(3), BrokerOrderId(4)};
  EXPECT_EQ(ids.size(), 2u);
}

}  // namespace
}  // namespace tessarin
