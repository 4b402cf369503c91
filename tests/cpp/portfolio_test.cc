// Core internals of the portfolio that Python cannot reach: the position's fill
// arithmetic step by step, the fill step's cash check and counters, and
// saturation at the signed 64-bit limits on every money path (this suite also
// runs under ASan+UBSan, where a signed overflow fails the run).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "format.h"
#include "portfolio/cost_model.h"
#include "portfolio/fixed_point.h"
#include "portfolio/portfolio.h"
#include "portfolio/portfolio_file.h"
#include "portfolio/position.h"
#include "splitmix64.h"

namespace tessarin {
namespace {

using testing_support::SplitMix64;

// Quantities are micro-shares and prices are cents per share, so notional is quantity * price /
// kShare; for example, 10 * kShare at 10'000 cents gives 100'000 cents.
constexpr int64_t kShare = kMicrosPerShare;
// kA sorts before kB in the position table, and the close-out test below relies on that order.
const Symbol kA = Symbol::from_text("A");
const Symbol kB = Symbol::from_text("B");

// ---- fixed point ------------------------------------------------------------------

struct ProductCase {
  // Notional is expected as a magnitude while value keeps the sign, so -500'000 micro-shares at
  // 10'001 give 5'000 and -5'000 respectively.
  int64_t quantity;
  int64_t price;
  int64_t notional;
  int64_t value;
};

// Rows trace the rounding: 500'000 micro-shares at 10'001 is 5'000.5 cents, cut to 5'000; the
// negative twin gives -5'000, not -5'001; -1 micro-share at 999'999 is under a cent and gives 0.
// Products past the range clamp: kI64Min times kI64Min is a positive overflow, so both results are
// kI64Max, while kI64Max at 1 cent divides cleanly to kI64Max / kShare.
TEST(PortfolioFixedPointTest, NotionalAndValue) {
  const ProductCase cases[] = {
      {10 * kShare, 10'000, 100'000, 100'000},
      {500'000, 10'001, 5'000, 5'000},        // truncated
      {-500'000, 10'001, 5'000, -5'000},      // toward zero, not floor
      {-1, 999'999, 0, 0},
      {kI64Max, kI64Max, kI64Max, kI64Max},   // clamped
      {kI64Min, kI64Max, kI64Max, kI64Min},
      {kI64Min, kI64Min, kI64Max, kI64Max},   // |min| taken as max
      {kI64Max, 1, kI64Max / kShare, kI64Max / kShare},
      {0, kI64Min, 0, 0},
  };
  for (const ProductCase& c : cases) {
    // Labels each row so that a failure names the quantity and price that broke it.
    SCOPED_TRACE(std::to_string(c.quantity) + " x " + std::to_string(c.price));
    EXPECT_EQ(notional_cents(c.quantity, c.price), c.notional);
    EXPECT_EQ(value_cents(c.quantity, c.price), c.value);
  }
}

// ---- Position ---------------------------------------------------------------------

struct FillStep {
  // Each row is one fill (delta, price) followed by the state expected after it; rows run
  // cumulatively on one Position, so each depends on those above.
  int64_t delta;
  int64_t price;
  int64_t quantity;
  int64_t avg_entry_price;
  int64_t realized_pnl;
  int64_t total_cost;
};

// Trace: 10 shares at 10'000, then 10 at 11'000, give a cost of 210'000 and an average of 10'500.
// Selling 5 at 12'000 realizes 5 * 1'500 and keeps the average. Selling 20 at 10'000 closes 15 at
// 15 * -500, then opens a 5-share short at 10'000 with a negative cost. Covering 2 and then 3
// below entry adds 2'000 and 1'500. On the last row the truncated cost of 5'000 would imply
// 10'000, yet the average stays at the fill price, 10'001.
TEST(PortfolioPositionTest, OpenAddReduceFlipAndCover) {
  const FillStep steps[] = {
      {10 * kShare, 10'000, 10 * kShare, 10'000, 0, 100'000},
      {10 * kShare, 11'000, 20 * kShare, 10'500, 0, 210'000},
      {-5 * kShare, 12'000, 15 * kShare, 10'500, 7'500, 157'500},
      {-20 * kShare, 10'000, -5 * kShare, 10'000, 0, -50'000},   // realizes -7'500, flips
      {2 * kShare, 9'000, -3 * kShare, 10'000, 2'000, -30'000},
      {3 * kShare, 9'500, 0, 0, 3'500, 0},                        // closed: realized survives
      {0, 1, 0, 0, 3'500, 0},
      {500'000, 10'001, 500'000, 10'001, 3'500, 5'000},
  };
  Position p;
  for (const FillStep& s : steps) {
    SCOPED_TRACE(std::to_string(s.delta) + " @ " + std::to_string(s.price));
    p.apply_fill(MicroShares(s.delta), Cents(s.price));
    EXPECT_EQ(p.quantity, s.quantity);
    EXPECT_EQ(p.avg_entry_price, s.avg_entry_price);
    EXPECT_EQ(p.realized_pnl, s.realized_pnl);
    EXPECT_EQ(p.total_cost, s.total_cost);
  }
}

// A flat position gives 0 even at an extreme mark. The short of 3 at 10'000, marked at 9'000,
// gives -3 * (9'000 - 10'000) = 3'000. A mark of kI64Max pushes the loss past the range, so it
// clamps to kI64Min.
TEST(PortfolioPositionTest, UnrealizedPnl) {
  Position flat;
  EXPECT_EQ(flat.unrealized_pnl(kI64Max), 0);
  Position p;
  p.apply_fill(MicroShares(-3 * kShare), Cents(10'000));
  EXPECT_EQ(p.unrealized_pnl(9'000), 3'000);  // a short gains below its entry
  EXPECT_EQ(p.unrealized_pnl(kI64Max), kI64Min);
}

// Trace: the first fill's cost, kI64Max * kI64Max / kShare, clamps to kI64Max, and the average
// equals the price. The second fill's quantity clamps while the cost stays clamped, so the average
// drops. Next, kI64Max + kI64Min leaves -1, and the new short opens at price 0. The final cover
// adds a clamped kI64Max gain to the earlier -kI64Max, so realized returns to 0.
TEST(PortfolioPositionTest, SaturatesAtTheLimits) {
  Position p;
  p.apply_fill(MicroShares(kI64Max), Cents(kI64Max));
  EXPECT_EQ(p.total_cost, kI64Max);
  EXPECT_EQ(p.avg_entry_price, kI64Max);
  p.apply_fill(MicroShares(kI64Max), Cents(kI64Max));  // adding beyond the limit: the basis stays clamped
  EXPECT_EQ(p.quantity, kI64Max);
  EXPECT_EQ(p.total_cost, kI64Max);
  EXPECT_EQ(p.avg_entry_price, kShare);  // kI64Max * 1'000'000 / kI64Max
  p.apply_fill(MicroShares(kI64Min), Cents(0));  // flips through the whole range, realizing -kI64Max
  EXPECT_EQ(p.quantity, -1);
  EXPECT_EQ(p.realized_pnl, -kI64Max);
  EXPECT_EQ(p.avg_entry_price, 0);
  p.apply_fill(MicroShares(kI64Min), Cents(kI64Max));  // adding to the short: quantity and basis clamp
  EXPECT_EQ(p.quantity, kI64Min);
  EXPECT_EQ(p.total_cost, kI64Min);
  EXPECT_EQ(p.unrealized_pnl(kI64Max), kI64Min);
  p.apply_fill(MicroShares(kI64Max), Cents(kI64Min));  // covering at the lowest price: the gain clamps
  EXPECT_EQ(p.quantity, -1);
  EXPECT_EQ(p.realized_pnl, 0);
}

// The fixed seed keeps the 20'000 steps reproducible. Under the sanitizers, any overflow inside
// apply_fill or unrealized_pnl fails the run. The one invariant checked directly is that a flat
// position carries no average price and no cost.
TEST(PortfolioPositionTest, RandomFillsNeverOverflow) {
  const uint64_t seed = 20261211;
  SCOPED_TRACE("seed " + std::to_string(seed));
  SplitMix64 rng(seed);
  const int64_t extremes[] = {kI64Min, kI64Min + 1, -1, 0, 1, kI64Max - 1, kI64Max};
  Position p;
  for (int i = 0; i < 20'000; ++i) {
    // One pick in four comes from the boundary table; the rest are full 64-bit random words
    // reinterpreted as signed, so both the edges and ordinary large values appear.
    const auto pick = [&] {
      return rng.below(4) == 0 ? extremes[rng.below(std::size(extremes))] : static_cast<int64_t>(rng.next());
    };
    p.apply_fill(MicroShares(pick()), Cents(pick()));
    (void)p.unrealized_pnl(pick());
    if (p.quantity == 0) {
      ASSERT_EQ(p.avg_entry_price, 0);
      ASSERT_EQ(p.total_cost, 0);
    }
  }
}

// ---- CostModel --------------------------------------------------------------------

struct CostCase {
  // Only the commission rate and the minimum vary here; the middle CostModel field, which the
  // slippage test sets, stays 0.
  double bps;
  int64_t minimum;
  int64_t notional;
  int64_t cost;
};

// Traces: 10 bps of 1'000'000 is 1'000, and 10 bps of 50'000 is 50, raised to the 100 minimum; a
// negative notional costs the same as its magnitude. 1 bps of 15'000 is 1.5 and of 25'000 is 2.5,
// giving 2 and 3. At -1 bps the -2 result is lifted to a minimum of 0 but kept against a minimum
// of -5. NaN ignores even the minimum, while an infinite rate or 100% of |kI64Min| clamps to
// kI64Max.
TEST(PortfolioCostModelTest, ComputeCost) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const CostCase cases[] = {
      {10, 100, 1'000'000, 1'000}, {10, 100, 50'000, 100}, {10, 100, -1'000'000, 1'000},
      {1, 0, 15'000, 2},           // 1.5 rounds away from zero
      {1, 0, 25'000, 3},           // 2.5 too
      {-1, 0, 15'000, 0},          // -2 is below the minimum
      {-1, -5, 15'000, -2},
      {nan, -5, 1, 0},             // NaN gives 0
      {inf, 0, 1, kI64Max},
      {10'000, 0, kI64Min, kI64Max},
  };
  for (const CostCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.bps) + " bps of " + std::to_string(c.notional));
    EXPECT_EQ((CostModel{c.bps, 0.0, c.minimum}).compute_cost(c.notional), c.cost);
  }
  // zero() is the all-zero model, so the tests that use it pay neither a rate nor a minimum.
  EXPECT_EQ(CostModel::zero(), (CostModel{0.0, 0.0, 0}));
}

// The position table's order is Symbol's own order, computed faster.
TEST(PortfolioSymbolOrderTest, AgreesWithSymbolOrder) {
  // The alphabet holds NUL, a control byte and bytes above 0x7f, which read as negative through a
  // signed char, so the faster comparison must handle embedded zeros and high bytes exactly as
  // Symbol's operator< does.
  const uint64_t seed = 7;
  SCOPED_TRACE("seed " + std::to_string(seed));
  SplitMix64 rng(seed);
  const char alphabet[] = {'\0', '\x01', 'A', 'B', 'Z', 'a', '\x7f', '\x80', '\xc3', '\xff'};
  auto random_symbol = [&] {
    // Lengths run from 0 to kCapacity inclusive, hence the + 1.
    std::string text(rng.below(Symbol::kCapacity + 1), ' ');
    for (char& c : text) c = alphabet[rng.below(std::size(alphabet))];
    return Symbol::from_text(text);
  };
  for (int i = 0; i < 20'000; ++i) {
    const Symbol a = random_symbol();
    const Symbol b = random_symbol();
    ASSERT_EQ(SymbolOrder()(a, b), a < b) << symbol_debug(a) << " vs " << symbol_debug(b);
  }
}

// Trace: six keys with M repeated give five entries, with M at quantity 2. insert_or_assign stores
// the given Position whole, so the entry under kB keeps its own symbol, "other", whereas entries
// made by operator[] carry their key as the symbol. The expected order puts a prefix before its
// extensions: "" before A, and A before AA.
TEST(PortfolioPositionTableTest, KeepsOneSortedEntryPerSymbol) {
  PositionTable table;
  const char* keys[] = {"M", "A", "Z", "AA", "", "M"};
  for (const char* key : keys) table[Symbol::from_text(key)].quantity += 1;
  table.insert_or_assign(kB, Position{Symbol::from_text("other"), 5, 0, 0, 0});
  table.insert_or_assign(Symbol::from_text("ZZ"), Position{});
  std::vector<std::string> order;
  for (const auto& [symbol, position] : table) order.emplace_back(symbol.text());
  EXPECT_EQ(order, (std::vector<std::string>{"", "A", "AA", "B", "M", "Z", "ZZ"}));
  EXPECT_EQ(table.find(Symbol::from_text("M"))->quantity, 2);
  EXPECT_EQ(table.find(kB)->symbol, Symbol::from_text("other"));
  EXPECT_EQ(table[Symbol::from_text("AA")].symbol, Symbol::from_text("AA"));
  // find returns a pointer, which is null for an absent key.
  EXPECT_EQ(table.find(Symbol::from_text("Q")), nullptr);
}

// ---- the fill step ----------------------------------------------------------------

TEST(PortfolioFillTest, BuyIsCutToTheLargestAffordableStep) {
  // Cash left is 100'000 - 90'090 = 9'910. The dropped share's notional, 100'000 - 90'000 =
  // 10'000, is what cash_clipped_notional records, and the order counts once.
  Portfolio p(100'000, CostModel{10.0, 0.0, 0});
  p.execute_fill(kA, MicroShares(10 * kShare), Cents(10'000));  // 100'100 > cash; 9 shares cost 90'090
  EXPECT_EQ(p.position(kA)->quantity, 9 * kShare);
  EXPECT_EQ(p.cash(), 100'000 - 90'090);
  EXPECT_EQ(p.cash_clipped_orders(), 1u);
  EXPECT_EQ(p.cash_clipped_notional(), 10'000);
}

// With no cash not even one share fits, so no entry is created; the refusal still counts as a
// clipped order carrying the whole 100-cent notional.
TEST(PortfolioFillTest, BuyWithoutCashDoesNotFill) {
  Portfolio p(0, CostModel::zero());
  p.execute_fill(kA, MicroShares(kShare), Cents(100));
  EXPECT_EQ(p.position(kA), nullptr);
  EXPECT_EQ(p.cash_clipped_orders(), 1u);
  EXPECT_EQ(p.cash_clipped_notional(), 100);
}

// The 5 bps go against the trader: buys pay price * 1.0005 and sells receive price * 0.9995, each
// rounded to the nearest cent, so realized is 10'005 - 10'006 = -1.
TEST(PortfolioFillTest, SlippageRoundsTheFillPrice) {
  Portfolio p(1'000'000, CostModel{0.0, 5.0, 0});
  p.execute_fill(kA, MicroShares(kShare), Cents(10'001));  // 10'006.0005 -> 10'006
  EXPECT_EQ(p.position(kA)->avg_entry_price, 10'006);
  p.execute_fill(kA, MicroShares(-kShare), Cents(10'010));  // 10'004.995 -> 10'005
  EXPECT_EQ(p.position(kA)->realized_pnl, -1);
}

// After all 10'000 of cash is spent, the portfolio is restored with zero cash and a 5'000 minimum
// commission. The 1'000 from selling one share cannot cover that, so the sell is refused. This
// refusal leaves the cash-clip counter at 0, unlike an unaffordable buy.
TEST(PortfolioFillTest, SellWhoseCommissionExceedsProceedsAndCashIsRefused) {
  Portfolio p(10'000, CostModel{0.0, 0.0, 0});
  p.execute_fill(kA, MicroShares(10 * kShare), Cents(1'000));
  ASSERT_EQ(p.cash(), 0);
  Portfolio refused = p;
  refused = Portfolio::restore({0, p.positions(), CostModel{0.0, 0.0, 5'000}, {}, {0}, 0});
  refused.execute_fill(kA, MicroShares(-kShare), Cents(1'000));  // proceeds 1'000 < commission 5'000
  EXPECT_EQ(refused.position(kA)->quantity, 10 * kShare);
  EXPECT_EQ(refused.cash_clipped_orders(), 0u);
}

// The 7-cent minimum applies even when the notional is 0. The buy from 10 cents of cash pays only
// that minimum, leaving 3.
TEST(PortfolioFillTest, CommissionOnAZeroPriceFillCanMakeCashNegative) {
  Portfolio p(0, CostModel{0.0, 0.0, 7});
  p.execute_fill(kA, MicroShares(-kShare), Cents(0));  // a short sale at 0: refused, 0 < 0 + 7
  EXPECT_EQ(p.position(kA), nullptr);
  Portfolio q(10, CostModel{0.0, 0.0, 7});
  q.execute_fill(kA, MicroShares(kShare), Cents(0));  // a buy at price 0 passes the check
  EXPECT_EQ(q.cash(), 3);
}

// close_position_at returns false with no position, at price 0, and once flat; the close at 150
// realizes (150 - 100) * 1 share = 50.
TEST(PortfolioFillTest, ClosePositionAt) {
  Portfolio p(100'000, CostModel::zero());
  EXPECT_FALSE(p.close_position_at(kA, 100));
  p.execute_fill(kA, MicroShares(kShare), Cents(100));
  EXPECT_FALSE(p.close_position_at(kA, 0));
  EXPECT_TRUE(p.close_position_at(kA, 150));
  EXPECT_EQ(p.position(kA)->realized_pnl, 50);
  EXPECT_FALSE(p.close_position_at(kA, 150));  // already flat
}

// unpriced_holding scans open positions in ascending symbol order and returns the first whose
// price is missing or 0; A is flat, so it is skipped even though it has no price.
TEST(PortfolioFillTest, UnpricedHoldingIsTheFirstOpenPositionWithoutAPositivePrice) {
  Portfolio p(1'000'000, CostModel::zero());
  const Symbol kC = Symbol::from_text("C");
  p.execute_fill(kC, MicroShares(kShare), Cents(100));
  p.execute_fill(kB, MicroShares(kShare), Cents(100));
  p.execute_fill(kA, MicroShares(kShare), Cents(100));
  p.close_position_at(kA, 100);  // flat: never reported
  const PricePair all[] = {{kB, 100}, {kC, 100}};
  EXPECT_EQ(p.unpriced_holding(all), std::nullopt);
  const PricePair zero_b[] = {{kB, 0}};
  EXPECT_EQ(p.unpriced_holding(zero_b), kB);  // ascending order: B before C
  const PricePair only_b[] = {{kB, 100}};
  EXPECT_EQ(p.unpriced_holding(only_b), kC);
}

// Every money path at the limits: no wrap, no signed overflow.
TEST(PortfolioFillTest, SaturatesAtTheLimits) {
  // Rich starts at maximum cash with 1e300 rates and a kI64Max minimum, so every cost saturates;
  // the fills and valuation calls run for the sanitizers, and their results are mostly discarded.
  Portfolio rich(kI64Max, CostModel{1e300, 1e300, kI64Max});
  rich.execute_fill(kA, MicroShares(kI64Max), Cents(kI64Max));
  rich.execute_fill(kB, MicroShares(kI64Min), Cents(kI64Min));
  rich.execute_fill(kA, MicroShares(kI64Min), Cents(kI64Max));
  EXPECT_GE(rich.cash(), kI64Min);
  const PricePair prices[] = {{kA, kI64Max}, {kB, kI64Min}};
  (void)rich.total_equity(prices);
  rich.record_return(prices);
  (void)rich.snapshot(prices);
  (void)rich.current_weights(prices);

  // Poor starts at kI64Min cash with negative rates and a negative minimum, driving costs and cash
  // toward the lower bound.
  Portfolio poor(kI64Min, CostModel{-1e300, -1e300, kI64Min});
  poor.execute_fill(kA, MicroShares(kI64Max), Cents(kI64Max));  // cash negative: refused whatever the price
  poor.execute_fill(kA, MicroShares(kI64Max), Cents(-1));
  poor.execute_fill(kB, MicroShares(kI64Min), Cents(kI64Max));
  poor.record_return(prices);
  poor.record_return(prices);
  // Two record_return calls leave three curve entries, one more than the number of calls.
  EXPECT_EQ(poor.equity_curve().size(), 3u);
}

TEST(PortfolioRebalanceTest, SaturatesAtTheLimits) {
  // Each cash level runs three rebalances with step 1 and every cap at its largest. The first uses
  // huge and NaN weights plus a duplicate kA target, the second an empty target that closes
  // everything, and the third prices flipped to the extremes, including a negative one. Only the
  // notional's sign is checked; the rest is for the sanitizers.
  for (const int64_t cash : {kI64Max, int64_t{1}, kI64Max / 2}) {
    Portfolio p(cash, CostModel{1.0, 1.0, 1});
    p.quantity_step = 1;
    p.max_order_value = kI64Max;
    p.max_rebalance_notional = kI64Max - 1;
    p.max_trades_per_rebalance = std::numeric_limits<uint64_t>::max();
    const TargetWeight targets[] = {{kA, 1e300}, {kB, -1e300}, {kA, std::nan("")}};
    const PricePair prices[] = {{kA, kI64Max}, {kB, 1}};
    p.rebalance_simple(targets, prices);
    p.rebalance_simple({}, prices);
    const PricePair extreme[] = {{kA, kI64Min}, {kB, kI64Max}};
    p.rebalance_simple(targets, extreme);
    EXPECT_GE(p.last_rebalance_notional(), 0);
  }
}

TEST(PortfolioRebalanceTest, CloseOutsFollowSymbolOrderAndMeetTheShortfallFirst) {
  // Without caps the close-outs run in ascending symbol order; here they only
  // sell, so both fill whatever the cash.
  Portfolio p(1'000, CostModel::zero());
  // Trace: B and then A, each bought at 500, use all 1'000 of cash, yet the table lists A first;
  // closing both at 500 returns the 1'000 in two orders.
  p.execute_fill(kB, MicroShares(kShare), Cents(500));
  p.execute_fill(kA, MicroShares(kShare), Cents(500));
  ASSERT_EQ(p.cash(), 0);
  std::vector<Symbol> order;
  for (const auto& [symbol, position] : p.positions()) order.push_back(symbol);
  EXPECT_EQ(order, (std::vector<Symbol>{kA, kB}));
  const PricePair prices[] = {{kA, 500}, {kB, 500}};
  p.rebalance_simple({}, prices);
  EXPECT_EQ(p.cash(), 1'000);
  EXPECT_EQ(p.last_rebalance_order_count(), 2u);
}

// ---- the file ---------------------------------------------------------------------

TEST(PortfolioFileTest, JsonDoubles) {
  // Integral values keep a .0 and -0.0 keeps its sign. Plain decimals run down to 1e-5 and up to
  // 1e15, with exponents from 1.5e-6 and 1e16 onward. Digits are the shortest that round-trip, as
  // 0.1 + 0.2 shows.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},       {-0.0, "-0.0"},       {10.0, "10.0"},   {0.01, "0.01"},
      {1e-5, "0.00001"},  {1.5e-6, "1.5e-6"},   {1e-7, "1e-7"},   {1e15, "1000000000000000.0"},
      {1e16, "1e16"},     {-2.5e20, "-2.5e20"}, {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_json_double(value), text);
}

TEST(PortfolioFileTest, ExtremeValuesRoundTrip) {
  PositionTable positions;
  // The entry under kA carries a different symbol, whose text JSON must escape: a control byte, a
  // quote, a backslash and bytes above 0x7f. The money fields take both signed limits.
  positions[kA] = Position{Symbol::from_text("\x01\"\\\xc3\xa9"), kI64Min, kI64Max, kI64Min, kI64Max};
  positions[kB] = Position{kB, 0, 0, -1, 0};
  // Returns include -0.0, the smallest denormal and the largest finite double, and the cost rates
  // sit near both ends of the double range.
  Portfolio p = Portfolio::restore(
      {kI64Min, positions, CostModel{-1e-300, 1e300, kI64Max}, {-0.0, 5e-324, 1.7976931348623157e308}, {kI64Max}, 7});
  p.quantity_step = kI64Max;
  p.min_order_value = kI64Min;
  p.max_trades_per_rebalance = std::numeric_limits<uint64_t>::max();
  p.no_trade_band_bps = std::numeric_limits<double>::denorm_min();
  const std::string text = portfolio_to_json(p);
  const Expected<Portfolio> loaded = portfolio_from_json(text);
  ASSERT_TRUE(loaded.ok()) << loaded.error().message();
  EXPECT_EQ(*loaded, p);
  // -0.0 == 0.0 in IEEE arithmetic, so the first return's sign is checked with signbit; the last
  // line then requires the reserialized text to match byte for byte.
  EXPECT_TRUE(std::signbit(loaded->returns()[0]));
  EXPECT_EQ(portfolio_to_json(*loaded), text);
}

// Regression: the search for the affordable quantity took high - low + 1 with
// high = the largest quantity over a step of 1, a signed overflow.
TEST(PortfolioCashClipTest, LargestBuyWithAStepOfOneIsCutToTheCash) {
  // One micro-share more would reach 101 whole shares at 1 cent, which is 101 cents against 100 of
  // cash.
  Portfolio p(100, CostModel::zero());
  p.quantity_step = 1;
  p.execute_fill(kA, MicroShares(kI64Max), Cents(1));
  ASSERT_NE(p.position(kA), nullptr);
  EXPECT_EQ(p.position(kA)->quantity, 101 * kMicrosPerShare - 1);  // its notional floors to 100 cents
  EXPECT_EQ(p.cash(), 0);
  EXPECT_EQ(p.cash_clipped_orders(), 1u);
}

TEST(PortfolioFileTest, ErrorsNameLineAndColumn) {
  const Expected<Portfolio> duplicate = portfolio_from_json("{\n  \"cash\": 1,\n  \"cash\": 2\n}");
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error(), Error::io("duplicate field `cash` at line 3, column 8"));  // an OSError in Python
  const Expected<Portfolio> missing = portfolio_from_json("{\n}");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), Error::io("missing field `cash` at line 2, column 1"));
}

}  // namespace
}  // namespace tessarin
