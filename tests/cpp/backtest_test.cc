// Backtest internals Python cannot choose: the sweep's thread count, the stop
// tracker's bounded history, and fill prices at the 64-bit limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "backtest/bar_prices.h"
#include "backtest/stop_tracker.h"
#include "backtest/weight_backtest.h"
#include "portfolio/strategy.h"
#include "saturating.h"
#include "splitmix64.h"

namespace tessarin {
namespace {

// A random walk of `symbols` prices over `bars` bars; some bars drop a symbol
// so that close-outs and unpriced holdings occur.
PriceSeries random_series(uint64_t seed, size_t bars, size_t symbols) {
  testing_support::SplitMix64 rng(seed);
  std::vector<int64_t> price(symbols, 10'000);
  PriceSeries series;
  for (size_t b = 0; b < bars; ++b) {
    PriceBar& bar = series.emplace_back();
    for (size_t s = 0; s < symbols; ++s) {
      price[s] = std::max<int64_t>(100, price[s] + static_cast<int64_t>(rng.below(401)) - 200);
      if (rng.below(10) == 0) continue;
      bar.emplace_back(Symbol::from_text("S" + std::to_string(s)), price[s]);
    }
  }
  return series;
}

TEST(SweepEqualWeight, SameMetricsForEveryThreadCount) {
  for (uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const PriceSeries series = random_series(seed, 300, 12);
    EqualWeight strategy;
    const std::optional<Metrics> single =
        run_backtest(strategy, series, 10'000'000, CostModel::zero(), 252.0, 0.0).metrics;
    ASSERT_TRUE(single.has_value());
    for (size_t threads : {1u, 2u, 3u, 8u, 0u}) {
      SCOPED_TRACE(threads);
      const auto sweep = sweep_equal_weight(17, series, 10'000'000, 252.0, 0.0, threads);
      ASSERT_EQ(sweep.size(), 17u);
      for (const auto& m : sweep) EXPECT_EQ(m, single);  // bit for bit
    }
  }
}

TEST(SweepEqualWeight, NoParamsAndEmptySeries) {
  EXPECT_TRUE(sweep_equal_weight(0, random_series(1, 5, 2), 1'000, 12.0, 0.0, 2).empty());
  const auto empty = sweep_equal_weight(3, {}, 1'000, 12.0, 0.0, 2);
  ASSERT_EQ(empty.size(), 3u);
  for (const auto& m : empty) EXPECT_FALSE(m.has_value());
}

TEST(StopTracker, KeepsABoundedHistoryAndAveragesTheLatestRanges) {
  StopConfig cfg;
  cfg.atr_multiple = 1.0;
  cfg.atr_period = 2;
  StopTracker t(1, 1000);
  // Ranges 100, 100, ..., then 10 and 30: the ATR of the last two is 20.
  int64_t close = 1000;
  for (int i = 0; i < 1000; ++i) t.update(close += 100, cfg);
  t.update(close += 10, cfg);
  t.update(close -= 30, cfg);
  const auto level = t.level(cfg);
  ASSERT_TRUE(level.has_value());
  EXPECT_EQ(level->reason, StopReason::kAtr);
  EXPECT_EQ(level->price, (close + 30) - 20);  // from the highest close
}

TEST(StopTracker, AtrPeriodAtTheLimitDoesNotOverflowTheHistoryBound) {
  StopConfig cfg;
  cfg.atr_multiple = 2.0;
  cfg.atr_period = kU64Max;
  StopTracker t(-1, 5000);
  t.update(5100, cfg);
  t.update(4900, cfg);
  const auto level = t.level(cfg);
  ASSERT_TRUE(level.has_value());
  EXPECT_EQ(level->price, 4900 + 2 * 150);  // lowest close + 2 x mean(100, 200)
}

TEST(StopTracker, ExtremeCloseRangesSaturate) {
  StopConfig cfg;
  cfg.atr_multiple = 1.0;
  StopTracker t(1, 0);
  t.update(kI64Max, cfg);
  t.update(0, cfg);  // |0 - max| and |max - 0| are representable; a level is at least 1 cent
  const auto level = t.level(cfg);
  ASSERT_TRUE(level.has_value());
  EXPECT_GE(level->price, 1);
}

TEST(BarPrices, TypicalPriceAtTheLimitsDoesNotWrap) {
  EXPECT_EQ(typical_price({0, kI64Max, kI64Max, kI64Max}), kI64Max);
  EXPECT_EQ(typical_price({0, 2, 1, 1}), 1);  // truncated
  EXPECT_EQ(fill_price_of(FillPolicy::NextBarOpen, {7, 9, 5, 8}), 7);
  EXPECT_EQ(fill_price_of(FillPolicy::SignalBarClose, {7, 9, 5, 8}), 8);
}

// Prices, weights and caps at the ends of their ranges: every period must run
// to its close without signed overflow (the sanitizer build checks this).
TEST(WeightBacktest, ExtremeInputsRunToTheEnd) {
  for (uint64_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    testing_support::SplitMix64 rng(seed);
    const int64_t highs[] = {1, 100, kI64Max / 4, kI64Max};
    WeightSchedule weights;
    BarSchedule prices;
    for (size_t k = 0; k < 40; ++k) {
      WeightRow& w = weights.emplace_back();
      BarRow& bars = prices.emplace_back();
      for (const char* name : {"A", "B", "C"}) {
        const int64_t close = 1 + static_cast<int64_t>(rng.below(static_cast<uint64_t>(highs[rng.below(4)])));
        bars.emplace_back(Symbol::from_text(name), BarPrices{close, kI64Max, 0, close});
        const double magnitudes[] = {0.5, -0.7, 1e6, -1e6};
        w.emplace_back(Symbol::from_text(name), magnitudes[rng.below(4)]);
      }
    }
    BacktestBridgeOptions options;
    options.stop_cfg = StopConfig{0.5, 0.25, 3.0, kU64Max};
    options.max_trades_per_day = kU64Max;
    options.max_trades_per_month = 2;
    options.max_traded_value_per_month = kI64Max;
    options.period_day_ordinal = std::vector<int64_t>(40, kI64Min);
    options.period_month_ordinal = std::vector<int64_t>(40, kI64Max);
    options.quantity_step = 1;
    for (FillPolicy policy : {FillPolicy::SignalBarClose, FillPolicy::NextBarOpen, FillPolicy::NextBarTypical}) {
      const BacktestBridgeResult r = backtest_weights_with_options(weights, prices, kI64Max, CostModel{1e4, 5e3, kI64Max},
                                                                   policy, options, 252.0, 0.0);
      if (r.unpriced) continue;
      EXPECT_EQ(r.equity_curve.size(), 41u);
      EXPECT_EQ(r.holdings.size(), 40u);
    }
  }
}

}  // namespace
}  // namespace tessarin
