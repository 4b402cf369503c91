// The fixed GARCH weights, which Python cannot reach; the Python tests cover
// realized_vol and garch_ewma_forecast end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "volatility/garch.h"

namespace tessarin::volatility {
namespace {

TEST(DecayingWeights, GeometricAndSummingToTheTotal) {
  struct Case {
    size_t count;
    double total;
    double decay;
  };
  for (const Case& c : {Case{1, 0.08, 0.8}, Case{3, 0.08, 0.8}, Case{8, 0.9, 0.85}, Case{5, 1.0, 1.0}}) {
    const std::vector<double> w = decaying_weights(c.count, c.total, c.decay);
    ASSERT_EQ(w.size(), c.count);
    double sum = 0;
    for (double x : w) sum += x;
    EXPECT_NEAR(sum, c.total, 1e-15);
    for (size_t k = 1; k < w.size(); ++k) EXPECT_NEAR(w[k] / w[k - 1], c.decay, 1e-14);
  }
  EXPECT_TRUE(decaying_weights(0, 0.08, 0.8).empty());
}

TEST(DecayingWeights, ZeroDecayKeepsTheWholeTotalOnTheFirstLag) {
  EXPECT_EQ(decaying_weights(3, 0.9, 0.0), (std::vector<double>{0.9, 0.0, 0.0}));
}

}  // namespace
}  // namespace tessarin::volatility
