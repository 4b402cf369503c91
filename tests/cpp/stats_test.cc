// Special functions against reference values (SciPy's ndtri, betainc and the C
// library's lgamma), and the ranking that Spearman's ρ rests on. The Python
// tests cover spearman, quintile_spread and deflated_sharpe end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "stats/rank.h"
#include "stats/distribution_functions.h"
#include "splitmix64.h"

namespace tessarin::stats {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
using Rng = ::tessarin::testing_support::SplitMix64;

struct RankCase {
  std::vector<double> values;
  std::vector<double> ranks;
};

TEST(StatsRankdata, AverageRanksForTies) {
  const RankCase cases[] = {
      {{10, 20, 20, 30}, {1, 2.5, 2.5, 4}},
      {{3, 1, 2}, {3, 1, 2}},
      {{5, 5, 5}, {2, 2, 2}},
      {{-0.0, 0.0, -1}, {2.5, 2.5, 1}},  // signed zeros are one value
      {{}, {}},
  };
  for (const RankCase& c : cases) EXPECT_EQ(rankdata(c.values), c.ranks);
}

TEST(StatsRankdata, AnyNanMakesEveryRankNan) {
  const std::vector<double> ranks = rankdata(std::vector<double>{1, kNaN, 3});
  ASSERT_EQ(ranks.size(), 3u);
  for (double r : ranks) EXPECT_TRUE(std::isnan(r));
}

// Large inputs take the radix sort: it must give the stable order's ranks.
TEST(StatsRankdata, LargeInputsMatchAStableSort) {
  for (uint64_t seed = 1; seed <= 3; ++seed) {
    Rng rng(seed);
    std::vector<double> values(20000);
    for (double& v : values) {
      // Few distinct values, both signs, both zeros, infinities.
      const uint64_t pick = rng.below(9);
      v = pick == 0 ? -0.0 : pick == 1 ? kInf : pick == 2 ? -kInf
                                                           : static_cast<double>(rng.below(50)) - 25.0;
    }
    std::vector<std::size_t> order(values.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<double> expected(values.size());
    for (std::size_t k = 0; k < order.size();) {
      std::size_t l = k + 1;
      while (l < order.size() && values[order[l]] == values[order[k]]) ++l;
      for (std::size_t m = k; m < l; ++m) expected[order[m]] = static_cast<double>(k + l + 1) * 0.5;
      k = l;
    }
    EXPECT_EQ(rankdata(values), expected) << "seed " << seed;
  }
}

TEST(StatsQuintileSpread, LargeInputsKeepEqualScoresInInputOrder) {
  // 10000 equal scores (zeros of both signs): the bottom fifth is the first
  // 2000 returns, the top fifth the last 2000.
  std::vector<double> scores(10000);
  std::vector<double> returns(10000);
  for (std::size_t i = 0; i < scores.size(); ++i) {
    scores[i] = i % 2 == 0 ? 0.0 : -0.0;
    returns[i] = i < 2000 ? -1.0 : (i >= 8000 ? 1.0 : 0.0);
  }
  EXPECT_EQ(quintile_spread(scores, returns, 5), 2.0);
}

TEST(StatsSpecial, LnGammaMatchesTheLibrary) {
  // x = 0.1 takes the reflection branch.
  for (double x : {0.1, 0.5, 1.0, 2.5, 10.0, 100.5}) {
    EXPECT_NEAR(ln_gamma(x), std::lgamma(x), 1e-13 * std::fmax(1.0, std::fabs(std::lgamma(x)))) << x;
  }
}

TEST(StatsSpecial, IncompleteBetaMatchesReference) {
  struct Case {
    double x, a, b, expected;
  };
  // SciPy's betainc(a, b, x), each below the fraction's switch point.
  const Case cases[] = {
      {0.3, 2, 3, 0.34829999999999994},
      {0.1, 0.5, 4.5, 0.6565636038620863},
      {0.05, 49, 0.5, 1.4643985005062927e-65},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(regularized_incomplete_beta_cf(c.x, c.a, c.b), c.expected, 1e-12 * c.expected) << c.x;
  }
  EXPECT_NEAR(regularized_incomplete_beta_cf(0.25, 1, 1), 0.25, 1e-15);
}

TEST(StatsSpecial, InverseNormalWithinAcklamsError) {
  struct Case {
    double p, expected;  // SciPy's ndtri
  };
  const Case cases[] = {
      {1e-10, -6.361340902404056}, {1e-05, -4.264890793922825}, {0.001, -3.090232306167813},
      {0.02, -2.053748910631823},  {0.1, -1.2815515655446004},  {0.3, -0.5244005127080409},
      {0.7, 0.5244005127080407},   {0.99, 2.3263478740408408},  {0.99999, 4.264890793923841},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(inverse_standard_normal_cdf(c.p), c.expected, 1.2e-9 * std::fabs(c.expected)) << c.p;
  }
  EXPECT_EQ(inverse_standard_normal_cdf(0.5), 0.0);
  EXPECT_EQ(inverse_standard_normal_cdf(0.0), -kInf);
  EXPECT_EQ(inverse_standard_normal_cdf(-1.0), -kInf);
  EXPECT_EQ(inverse_standard_normal_cdf(1.0), kInf);
}

TEST(StatsSpecial, BreakPointsBelongToTheCentralRegion) {
  // The central formula's values; the tail formulas give ...53530962 there.
  EXPECT_DOUBLE_EQ(inverse_standard_normal_cdf(0.02425), -1.9729610490848712);
  EXPECT_DOUBLE_EQ(inverse_standard_normal_cdf(0.97575), 1.9729610490848712);
}

TEST(StatsSpecial, NormalCdfWithinAbramowitzStegunError) {
  for (double z = -6.0; z <= 6.0; z += 0.25) {
    const double exact = 0.5 * std::erfc(-z / std::sqrt(2.0));
    EXPECT_NEAR(standard_normal_cdf(z), exact, 1.5e-7) << z;
  }
  EXPECT_EQ(standard_normal_cdf(0.0), 0.5);
}

}  // namespace
}  // namespace tessarin::stats
