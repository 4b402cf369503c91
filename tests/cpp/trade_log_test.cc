// TradeLog: every trade reads back exactly as appended, whether it fits the
// compact record or is kept in full, and the engine's own trades all fit.
#include "trade_log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "exchange.h"
#include "splitmix64.h"

namespace tessarin {
namespace {

// A trade as the engine makes it: id k of aggressor a at clock a + k.
Trade engine_trade(TradeId id, OrderId aggressor, OrderId passive, Side side) {
  return Trade{.id = id,
               .price = 10'000 + static_cast<Price>(id),
               .quantity = 5 * id,
               .aggressor_order_id = aggressor,
               .passive_order_id = passive,
               .timestamp = aggressor + id,
               .aggressor_side = side};
}

void expect_reads_back(const std::vector<Trade>& trades, size_t expected_full) {
  TradeLog log;
  log.append(trades);
  ASSERT_EQ(log.size(), trades.size());
  for (size_t i = 0; i < trades.size(); ++i) EXPECT_EQ(log[i], trades[i]) << "trade " << i;
  EXPECT_EQ(log.to_vector(), trades);
  EXPECT_TRUE(log == trades);
  EXPECT_EQ(log.full_count(), expected_full);
}

TEST(TradeLogTest, EngineTradesReadBackFromCompactRecords) {
  expect_reads_back({engine_trade(1, 2, 1, Side::Buy), engine_trade(2, 2, 3, Side::Buy),
                     engine_trade(3, 9, 4, Side::Sell)},
                    0);
}

// Each row breaks one thing the compact record relies on; the trade must then
// be kept in full and still read back, and so must its neighbours.
struct OddTrade {
  const char* what;
  Trade trade;  // appended after engine trades 1 and 2
};

class TradeLogOddTradeTest : public ::testing::TestWithParam<OddTrade> {};

TEST_P(TradeLogOddTradeTest, IsKeptInFullAndReadsBack) {
  const Trade before1 = engine_trade(1, 2, 1, Side::Buy);
  const Trade before2 = engine_trade(2, 2, 3, Side::Sell);
  expect_reads_back({before1, before2, GetParam().trade}, 1);
}

Trade with(Trade t, auto change) {
  change(t);
  return t;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TradeLogOddTradeTest,
    ::testing::Values(
        OddTrade{"id gap", engine_trade(4, 7, 1, Side::Buy)},
        OddTrade{"id repeated", engine_trade(2, 7, 1, Side::Buy)},
        OddTrade{"timestamp off by one", with(engine_trade(3, 7, 1, Side::Buy), [](Trade& t) { ++t.timestamp; })},
        OddTrade{"aggressor id above 62 bits",
                 with(engine_trade(3, 0, 1, Side::Sell), [](Trade& t) {
                   t.aggressor_order_id = uint64_t{1} << 62;
                   t.timestamp = t.aggressor_order_id + t.id;
                 })},
        OddTrade{"timestamp past 2^64",
                 with(engine_trade(3, 0, 1, Side::Buy), [](Trade& t) {
                   t.aggressor_order_id = (uint64_t{1} << 62) - 1;
                   t.id = 3;
                   t.timestamp = 1;
                 })},
        OddTrade{"extreme fields", Trade{.id = 3, .price = kMinPrice, .quantity = UINT64_MAX,
                                         .aggressor_order_id = UINT64_MAX, .passive_order_id = UINT64_MAX,
                                         .timestamp = UINT64_MAX, .aggressor_side = Side::Sell}}),
    [](const ::testing::TestParamInfo<OddTrade>& info) {
      std::string name;
      for (const char* c = info.param.what; *c != '\0'; ++c) name += std::isalnum(*c) ? *c : '_';
      return name;
    });

TEST(TradeLogTest, ExtremeFieldsOfAnEngineTradeSurviveTheRecord) {
  Trade t = engine_trade(1, (uint64_t{1} << 62) - 1, UINT64_MAX, Side::Sell);
  t.price = kMinPrice;
  t.quantity = UINT64_MAX;
  Trade u = engine_trade(2, 5, 0, Side::Buy);
  u.price = kMaxPrice;
  expect_reads_back({t, u}, 0);
}

TEST(TradeLogTest, ClearStartsTheIdsAfresh) {
  TradeLog log;
  log.push_back(engine_trade(1, 2, 1, Side::Buy));
  log.push_back(engine_trade(2, 2, 1, Side::Buy));
  log.clear();
  EXPECT_TRUE(log.empty());
  log.push_back(engine_trade(7, 9, 1, Side::Sell));
  log.push_back(engine_trade(8, 9, 1, Side::Sell));
  EXPECT_EQ(log.full_count(), 0u);
  const std::vector<Trade> expected = {engine_trade(7, 9, 1, Side::Sell), engine_trade(8, 9, 1, Side::Sell)};
  EXPECT_EQ(log.to_vector(), expected);
}

// The pattern the record relies on, checked against the engine itself: a seeded
// flow with every request kind, triggered stops, kills and trade clearing. The
// trades a request returns (made before they were stored) must read back from
// the log, and the counters must keep the relation the record relies on.
TEST(TradeLogTest, EveryTradeOfASeededExchangeFitsTheRecord) {
  for (uint64_t seed : {1u, 2u, 3u}) {
    testing_support::SplitMix64 rng(seed);
    Exchange ex;
    size_t returned = 0;
    auto check_returned = [&](const std::vector<Trade>& trades) {
      for (const Trade& t : trades) {
        ASSERT_EQ(ex.trades()[t.id - ex.trades()[0].id], t) << "seed " << seed << " trade " << t.id;
        ++returned;
      }
    };
    for (int i = 0; i < 4000; ++i) {
      const Side side = rng.below(2) == 0 ? Side::Buy : Side::Sell;
      const Price price = 1000 + static_cast<Price>(rng.below(21));
      const uint64_t quantity = 1 + rng.below(50);
      switch (rng.below(9)) {
        case 0: check_returned(ex.submit_market(side, quantity).trades); break;
        case 1: ex.cancel(1 + rng.below(ex.book().next_order_id())); break;
        case 2: check_returned(ex.modify(1 + rng.below(ex.book().next_order_id()), price, quantity).trades); break;
        case 3: ex.submit_stop_market(side, price, quantity); break;
        case 4: ex.submit_stop_limit(side, price, price, quantity, TimeInForce::IOC); break;
        case 5: check_returned(ex.submit_limit(side, price, quantity, TimeInForce::FOK).trades); break;
        default: check_returned(ex.submit_limit(side, price, quantity, TimeInForce::GTC).trades); break;
      }
      ASSERT_EQ(ex.book().clock(), ex.book().next_order_id() + ex.book().next_trade_id() - 1) << "seed " << seed;
      if (i == 2500) ex.clear_trades();
    }
    EXPECT_GT(returned, 500u) << "seed " << seed;
    EXPECT_GT(ex.trades().size(), 100u) << "seed " << seed;
    EXPECT_EQ(ex.trades().full_count(), 0u) << "seed " << seed;
  }
}

}  // namespace
}  // namespace tessarin
