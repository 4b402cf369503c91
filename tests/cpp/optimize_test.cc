// Optimizer internals: the shared helpers on small worked cases, the simplex
// projection against its defining conditions, the tail measures, the
// minimum-variance iteration report, and the clustering against a naive
// rescan of every member pair written exactly as the algorithm is defined.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "optimize/hrp.h"
#include "optimize/matrix.h"
#include "optimize/min_variance.h"
#include "optimize/tail_risk.h"
#include "optimize/weights.h"
#include "splitmix64.h"

namespace tessarin::optimize {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
using Rng = ::tessarin::testing_support::SplitMix64;

// Sample variances 4/3 and 16/3, covariance 0.
const ReturnsMatrix kTwoAssets = {{1, 2}, {-1, 2}, {1, -2}, {-1, -2}};

// Takes the matrix by value and returns it with every entry multiplied by factor.
ReturnsMatrix scaled(ReturnsMatrix m, double factor) {
  for (auto& row : m) {
    for (double& v : row) v *= factor;
  }
  return m;
}

// All entries negative, zero or NaN give equal weights. An infinite entry counts as 0, so {inf, 1}
// becomes {0, 1}.
TEST(OptimizeHelpers, NormalizeLongOnly) {
  const std::vector<double> third(3, 1.0 / 3.0);
  EXPECT_EQ(normalize_long_only(std::vector<double>{-1, 0, kNaN}), third);
  EXPECT_EQ(normalize_long_only(std::vector<double>{1, 3}), (Weights{0.25, 0.75}));
  EXPECT_EQ(normalize_long_only(std::vector<double>{kInf, 1}), (Weights{0, 1}));
  EXPECT_TRUE(normalize_long_only(std::vector<double>{}).empty());
}

// {2, 0} projects with θ = 1 to {1, 0}. Inputs without a positive finite entry give an empty
// result.
TEST(OptimizeHelpers, ProjectSimplexCases) {
  EXPECT_EQ(project_simplex(std::vector<double>{0.5, 0.5}), (Weights{0.5, 0.5}));
  EXPECT_EQ(project_simplex(std::vector<double>{2, 0}), (Weights{1, 0}));
  EXPECT_EQ(project_simplex(std::vector<double>{kNaN, 0.5}), (Weights{0, 1}));
  EXPECT_FALSE(project_simplex(std::vector<double>{-1, -2}));
  EXPECT_FALSE(project_simplex(std::vector<double>{}));
  EXPECT_FALSE(project_simplex(std::vector<double>{kNaN, kInf}));
}

// The projection w = max(v - θ, 0) with Σ w = 1: found here by bisection on θ.
TEST(OptimizeHelpers, ProjectSimplexMeetsItsDefinition) {
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    Rng rng(seed);
    std::vector<double> v(1 + rng.below(12));
    // At least one of the entries is positive.
    for (double& x : v) x = (rng.uniform() - 0.3) * 4.0;
    v[rng.below(v.size())] = 0.5;  // at least one positive entry
    // The bracket for θ is [-10, 10]. The clipped sum falls as θ rises, so a sum above 1 means θ
    // is too small.
    double lo = -10.0;
    double hi = 10.0;
    // Two hundred halvings shrink the bracket to far below the 1e-12 tolerance used below.
    for (int k = 0; k < 200; ++k) {
      const double theta = 0.5 * (lo + hi);
      double sum = 0.0;
      for (double x : v) sum += std::fmax(x - theta, 0.0);
      (sum > 1.0 ? lo : hi) = theta;
    }
    const auto w = project_simplex(v);
    ASSERT_TRUE(w) << "seed " << seed;
    for (std::size_t i = 0; i < v.size(); ++i) {
      EXPECT_NEAR((*w)[i], std::fmax(v[i] - lo, 0.0), 1e-12) << "seed " << seed;
    }
  }
}

TEST(OptimizeHelpers, CovarianceRidgeAndCorrelation) {
  const SquareMatrix raw = raw_covariance_matrix(kTwoAssets);
  EXPECT_DOUBLE_EQ(raw(0, 0), 4.0 / 3.0);
  EXPECT_DOUBLE_EQ(raw(1, 1), 16.0 / 3.0);
  EXPECT_EQ(raw(0, 1), 0.0);
  const SquareMatrix ridged = covariance_matrix(kTwoAssets);
  // Trace times 1e-6 over the number of assets: (4/3 + 16/3) * 1e-6 / 2 = 10/3 * 1e-6 on each
  // diagonal entry.
  const double ridge = (4.0 / 3.0 + 16.0 / 3.0) * 1e-6 / 2.0;
  EXPECT_DOUBLE_EQ(ridged(0, 0), 4.0 / 3.0 + ridge);
  EXPECT_EQ(ridged(1, 0), 0.0);
  // A constant column has no correlation with anything; its diagonal is still 1.
  const SquareMatrix rho = correlation_matrix({{1, 5, 2}, {2, 5, 4}, {3, 5, 7}});
  EXPECT_EQ(rho(0, 1), 0.0);
  EXPECT_EQ(rho(1, 1), 1.0);
  EXPECT_GT(rho(0, 2), 0.99);
  EXPECT_EQ(rho(0, 2), rho(2, 0));
  // A single row gives an empty correlation matrix.
  EXPECT_TRUE(correlation_matrix({{1, 2}}).empty());
  // Only a constant matrix has a zero trace: the ridge falls back to 1e-10.
  EXPECT_EQ(covariance_matrix({{1, 1}, {1, 1}})(0, 0), 1e-10);
}

// The covariance as defined, one entry at a time.
SquareMatrix naive_covariance(const ReturnsMatrix& r) {
  // Column means first, then each upper-triangle entry as a sum over rows in row order, mirrored
  // to the lower triangle.
  const std::size_t n = r.front().size();
  std::vector<double> mu(n, 0.0);
  for (const auto& row : r) {
    for (std::size_t j = 0; j < n; ++j) mu[j] += row[j];
  }
  for (double& m : mu) m /= static_cast<double>(r.size());
  SquareMatrix c(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i; j < n; ++j) {
      double sum = 0.0;
      for (const auto& row : r) sum += (row[i] - mu[i]) * (row[j] - mu[j]);
      // Divides by t - 1; the max keeps a single row from dividing by zero.
      c(i, j) = sum / static_cast<double>(std::max<std::size_t>(r.size() - 1, 1));
      c(j, i) = c(i, j);
    }
  }
  return c;
}

TEST(OptimizeHelpers, BlockedKernelsEqualTheDefinitionsBitForBit) {
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    Rng rng(seed);
    // t runs from 2 to 12 rows.
    const std::size_t t = 2 + rng.below(11);  // every remainder of the 4-row blocks
    const std::size_t n = 1 + rng.below(11);
    ReturnsMatrix r(t, std::vector<double>(n));
    for (auto& row : r) {
      for (double& v : row) v = (rng.uniform() - 0.5) * 0.1;
    }
    const SquareMatrix fast = raw_covariance_matrix(r);
    const SquareMatrix slow = naive_covariance(r);
    std::vector<double> v(n);
    for (double& x : v) x = rng.uniform();
    // The symmetric product must equal the general product exactly, not only within a tolerance.
    EXPECT_EQ(symmetric_mat_vec_mul(fast, v), mat_vec_mul(fast, v)) << "seed " << seed;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        // The blocked covariance must equal this row-order definition bit for bit.
        ASSERT_EQ(fast(i, j), slow(i, j)) << "seed " << seed << " at " << i << "," << j;
      }
    }
  }
}

TEST(OptimizeHelpers, MatVecMulUsesTheShorterLength) {
  SquareMatrix m(2);
  m(0, 0) = 1, m(0, 1) = 2, m(1, 0) = 3, m(1, 1) = 4;
  EXPECT_EQ(mat_vec_mul(m, std::vector<double>{1, 1}), (std::vector<double>{3, 7}));
  // With a vector of length 1 only the first column is used: {1 * 1, 3 * 1}.
  EXPECT_EQ(mat_vec_mul(m, std::vector<double>{1}), (std::vector<double>{1, 3}));
}

TEST(OptimizeTailRisk, CvarAndCdarCases) {
  // The losses are 0.1 and 0.02; k = ceil((1 - α) * 4).
  const std::vector<double> r = {-0.1, 0.05, -0.02, 0.01};
  // At α = 0.5, k = 2, and the mean of the two largest losses is (0.1 + 0.02) / 2 = 0.06.
  EXPECT_DOUBLE_EQ(asset_cvar(r, 0.5), 0.06);
  EXPECT_DOUBLE_EQ(asset_cvar(r, 0.95), 0.1);  // k = ceil(0.2) = 1
  EXPECT_DOUBLE_EQ(asset_cvar(r, kNaN), 0.1);  // a NaN tail size becomes 1
  // With k = 4 the expected 0.03 is 0.12 / 4: the two losses spread over all four returns, with
  // the gains adding nothing.
  EXPECT_DOUBLE_EQ(asset_cvar(r, 0.2), 0.03);  // the measure itself does not clamp: k = 4
  // Wealth 1.1, 0.55, 0.66 under a peak of 1.1: drawdowns 0, 0.5, 0.4.
  EXPECT_DOUBLE_EQ(asset_cdar(std::vector<double>{0.1, -0.5, 0.2}, 0.5), 0.45);
  // A loss of more than 100% floors the growth factor; wealth stays positive.
  EXPECT_NEAR(asset_cdar(std::vector<double>{-2.0, 0.0}, 0.999), 1.0 - 1e-9, 1e-15);
}

TEST(OptimizeMinVariance, ReportsConvergenceAndTheScaleProblem) {
  // Inverse variances 0.75 and 0.1875 give a first weight of 0.75 / 0.9375 = 0.8.
  const MinVarianceResult fit = optimize_min_variance_ex(kTwoAssets, 350, 1e-16);
  EXPECT_TRUE(fit.converged);
  EXPECT_LT(fit.iterations, 350u);
  EXPECT_NEAR(fit.weights[0], 0.8, 1e-6);
  EXPECT_LT(fit.last_change, 1e-16);
  // Variances near 1e-4: the fixed step barely moves the weights.
  const MinVarianceResult small = optimize_min_variance_ex(scaled(kTwoAssets, 0.01), 350, 1e-16);
  EXPECT_FALSE(small.converged);
  EXPECT_EQ(small.iterations, 350u);
  EXPECT_NEAR(small.weights[0], 0.5, 0.05);
  // Starting from equal weights, the fit moves toward 0.8 but stays within 0.05 of 0.5.
  EXPECT_GT(small.weights[0], 0.5);
}

TEST(OptimizeMinVariance, NoStepsForOneAssetOrZeroIterations) {
  // One asset gives weight 1 without any step, so there is no last change and it is NaN.
  const MinVarianceResult one = optimize_min_variance_ex({{0.1}, {0.2}}, 350, 1e-16);
  EXPECT_EQ(one.weights, (Weights{1.0}));
  EXPECT_EQ(one.iterations, 0u);
  EXPECT_TRUE(one.converged);
  EXPECT_TRUE(std::isnan(one.last_change));
  // Zero iterations leave equal weights and count as not converged.
  const MinVarianceResult none = optimize_min_variance_ex(kTwoAssets, 0, 1e-16);
  EXPECT_EQ(none.weights, (Weights{0.5, 0.5}));
  EXPECT_FALSE(none.converged);
  EXPECT_TRUE(std::isnan(none.last_change));
  // A single row of returns gives empty weights.
  EXPECT_TRUE(optimize_min_variance_ex({{0.1, 0.2}}, 350, 1e-16).weights.empty());
}

// The clustering as defined: rescan every member pair of every cluster pair.
std::vector<LinkageMerge> naive_single_linkage(const SquareMatrix& d) {
  struct Members {
    std::vector<uint64_t> assets;
    uint64_t id;
  };
  const std::size_t n = d.size();
  std::vector<Members> list;
  // Leaves keep ids 0 to n - 1; the k-th merge creates cluster n + k.
  for (std::size_t i = 0; i < n; ++i) list.push_back({{i}, i});
  std::vector<LinkageMerge> merges;
  while (list.size() > 1) {
    double best = kInf;
    std::size_t bp = 0, bq = 0;
    for (std::size_t p = 0; p < list.size(); ++p) {
      for (std::size_t q = p + 1; q < list.size(); ++q) {
        double link = kInf;
        for (uint64_t a : list[p].assets) {
          for (uint64_t b : list[q].assets) {
            // NaN or infinite distances never link two clusters.
            if (std::isfinite(d(a, b)) && d(a, b) < link) link = d(a, b);
          }
        }
        // The strict < keeps the first pair in list order among ties.
        if (link < best) best = link, bp = p, bq = q;
      }
    }
    // Stops once no finite link remains, so there can be fewer than n - 1 merges.
    if (!std::isfinite(best)) break;
    Members merged{list[bp].assets, n + merges.size()};
    merged.assets.insert(merged.assets.end(), list[bq].assets.begin(), list[bq].assets.end());
    // The cluster at the earlier list position becomes left; size is the merged member count.
    merges.push_back({list[bp].id, list[bq].id, best, merged.assets.size()});
    // bq is always greater than bp, so erasing bq first keeps bp's index valid.
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(bq));
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(bp));
    // The merged cluster goes to the end of the list, which fixes its place in later tie-breaks.
    list.push_back(merged);
  }
  return merges;
}

TEST(OptimizeHrp, ClusteringMatchesTheNaiveRescan) {
  for (uint64_t seed = 1; seed <= 100; ++seed) {
    Rng rng(seed);
    const std::size_t n = 2 + rng.below(14);
    SquareMatrix d(n);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) {
        // Few distinct values, so ties decide merges; some pairs have no distance.
        const uint64_t pick = rng.below(8);
        // Values are multiples of 0.125 from 0 to 0.75, with one pick in eight giving NaN.
        const double v = pick == 7 ? kNaN : static_cast<double>(pick) * 0.125;
        d(i, j) = v;
        d(j, i) = v;
      }
    }
    const std::vector<LinkageMerge> fast = single_linkage_clustering(d);
    const std::vector<LinkageMerge> slow = naive_single_linkage(d);
    // The merge counts must match, and then every merge field by field, distances included
    // exactly.
    ASSERT_EQ(fast.size(), slow.size()) << "seed " << seed;
    for (std::size_t k = 0; k < fast.size(); ++k) {
      EXPECT_EQ(fast[k].left, slow[k].left) << "seed " << seed << " merge " << k;
      EXPECT_EQ(fast[k].right, slow[k].right) << "seed " << seed << " merge " << k;
      EXPECT_EQ(fast[k].distance, slow[k].distance) << "seed " << seed << " merge " << k;
      EXPECT_EQ(fast[k].size, slow[k].size) << "seed " << seed << " merge " << k;
    }
  }
}

TEST(OptimizeHrp, LeavesAndIndexChecks) {
  // ((0, 2), 1): cluster 3 = {0, 2}, cluster 4 = {3, 1}.
  const std::vector<LinkageMerge> merges = {{0, 2, 0.1, 2}, {3, 1, 0.5, 3}};
  std::vector<uint64_t> out;
  // Node 4 expands left first, through cluster 3 to leaves 0 and 2, then to leaf 1.
  append_linkage_leaves(4, 3, merges, out);
  EXPECT_EQ(out, (std::vector<uint64_t>{0, 2, 1}));
  out.clear();
  append_linkage_leaves(9, 3, merges, out);  // beyond the merges: nothing
  EXPECT_TRUE(out.empty());
  // True only when every index is below the bound and none repeats.
  EXPECT_TRUE(all_unique_indices(std::vector<uint64_t>{2, 0, 1}, 3));
  EXPECT_TRUE(all_unique_indices(std::vector<uint64_t>{7, 5}, 10));
  EXPECT_FALSE(all_unique_indices(std::vector<uint64_t>{0, 0}, 3));
  EXPECT_FALSE(all_unique_indices(std::vector<uint64_t>{0, 3}, 3));
}

TEST(OptimizeHrp, ClusterVarianceFloorsAndWeights) {
  SquareMatrix c(2);
  c(0, 0) = 1.0, c(1, 1) = 4.0;
  // Inverse-variance weights 0.8 / 0.2: 0.64 * 1 + 0.04 * 4.
  EXPECT_DOUBLE_EQ(cluster_variance(c, std::vector<uint64_t>{0, 1}), 0.8);
  EXPECT_EQ(cluster_variance(c, std::vector<uint64_t>{1}), 4.0);
  SquareMatrix zero(1);
  // A zero variance is raised to 1e-12.
  EXPECT_EQ(cluster_variance(zero, std::vector<uint64_t>{0}), 1e-12);
}

}  // namespace
}  // namespace tessarin::optimize
