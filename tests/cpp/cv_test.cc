// Walk-forward windows and the guards of the split arithmetic. The Python
// tests compare time_series_split with scikit-learn's TimeSeriesSplit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "cv/time_series_split.h"
#include "cv/walkforward.h"

namespace tessarin::cv {
namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

TEST(CvWalkforward, WindowsAndTheirSplits) {
  const std::vector<WindowBounds> hundred = {
      {0, 14, 14, 20}, {20, 34, 34, 40}, {40, 54, 54, 60}, {60, 74, 74, 80}, {80, 94, 94, 100}};
  EXPECT_EQ(walkforward_windows(100, 5, 0.7), hundred);
  // The last window absorbs the remainder: 23 returns, split 16 / 7.
  const std::vector<WindowBounds> more = walkforward_windows(103, 5, 0.7);
  ASSERT_EQ(more.size(), 5u);
  EXPECT_EQ(more.back(), (WindowBounds{80, 96, 96, 103}));
}

TEST(CvWalkforward, InvalidArgumentsGiveNoWindows) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    uint64_t n, windows;
    double train_pct;
  };
  const Case cases[] = {
      {100, 5, 0.0},  {100, 5, 0.01}, {100, 5, 1.0}, {100, 5, -0.1}, {100, 5, nan},
      {9, 5, 0.7},    {0, 5, 0.7},    {100, 0, 0.7}, {100, kMax, 0.7},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(walkforward_windows(c.n, c.windows, c.train_pct).empty())
        << c.n << " " << c.windows << " " << c.train_pct;
  }
}

TEST(CvTimeSeriesSplit, LargestSplitCountDoesNotWrap) {
  // n_splits + 1 would wrap to 0 and divide by zero.
  EXPECT_TRUE(time_series_split(5, kMax).empty());
  EXPECT_TRUE(time_series_split(kMax, kMax).empty());
}

TEST(CvTimeSeriesSplit, RemainderGoesToTheFirstTrainingSet) {
  const std::vector<Split> splits = time_series_split(10, 3);
  ASSERT_EQ(splits.size(), 3u);
  EXPECT_EQ(splits[0].train.size(), 4u);
  EXPECT_EQ(splits[0].test, (std::vector<uint64_t>{4, 5}));
  EXPECT_EQ(splits[2].test, (std::vector<uint64_t>{8, 9}));
}

}  // namespace
}  // namespace tessarin::cv
