#include "optimize/hrp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "optimize/weights.h"

namespace tessarin::optimize {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMinVariance = 1e-12;
constexpr double kMinSplitDenominator = 1e-18;
// Rounding may leave a weight a hair below zero; anything further is a failure.
constexpr double kNegativeWeightTolerance = 1e-12;
// The distance of an undefined correlation: that of uncorrelated assets.
constexpr double kUncorrelatedDistance = 0.7071067811865476;

SquareMatrix correlation_distance(const SquareMatrix& rho) {
  const std::size_t n = rho.size();
  SquareMatrix d(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (i == j) continue;
      const double r = rho(i, j);
      if (!std::isfinite(r)) {
        d(i, j) = kUncorrelatedDistance;
        continue;
      }
      const double clamped = r < -1.0 ? -1.0 : (r > 1.0 ? 1.0 : r);
      d(i, j) = std::sqrt(std::fmax((1.0 - clamped) * 0.5, 0.0));
    }
  }
  return d;
}

// A cluster of the working list: its id and the row of its linkages.
struct Cluster {
  uint64_t id;
  std::size_t row;  // into the linkage table; a merge reuses the left cluster's row
  uint64_t size;
};

// Leaf order of the clustering: assets that merged early sit next to each other.
std::vector<uint64_t> leaf_order(const std::vector<LinkageMerge>& merges, std::size_t n) {
  std::vector<uint64_t> order;
  order.reserve(n);
  append_linkage_leaves(2 * n - 2, n, merges, order);
  return order;
}

double positive_or_floor(double v) { return (v > 0.0 && std::isfinite(v)) ? v : kMinVariance; }

// Recursive bisection over `order`: every position's weight is the product of
// the shares of the halves it belongs to, outermost first.
std::vector<double> bisect(const SquareMatrix& sigma, const std::vector<uint64_t>& order) {
  const std::size_t n = order.size();
  std::vector<double> w(n, 1.0);
  std::vector<std::pair<std::size_t, std::size_t>> stack = {{0, n}};
  const std::span<const uint64_t> all(order);
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    if (b - a <= 1) continue;
    const std::size_t mid = a + (b - a) / 2;
    const double left = cluster_variance(sigma, all.subspan(a, mid - a));
    const double right = cluster_variance(sigma, all.subspan(mid, b - mid));
    const double total = left + right;
    const double alpha =
        (std::isfinite(total) && total > kMinSplitDenominator) ? 1.0 - left / total : 0.5;
    for (std::size_t k = a; k < mid; ++k) w[k] *= alpha;
    for (std::size_t k = mid; k < b; ++k) w[k] *= 1.0 - alpha;
    stack.emplace_back(a, mid);
    stack.emplace_back(mid, b);
  }
  return w;
}

}  // namespace

std::vector<LinkageMerge> single_linkage_clustering(const SquareMatrix& distance) {
  const std::size_t n = distance.size();
  // linkage(row_p, row_q): the smallest finite member distance of two live
  // clusters, +inf when none is finite. Merging p and q keeps the minimum of
  // their rows, which is exactly the rescanned minimum over the merged members.
  SquareMatrix linkage(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const double d = distance(i, j);
      linkage(i, j) = std::isfinite(d) ? d : kInf;
    }
  }
  std::vector<Cluster> clusters(n);
  for (std::size_t i = 0; i < n; ++i) clusters[i] = {i, i, 1};
  std::vector<LinkageMerge> merges;
  merges.reserve(n > 0 ? n - 1 : 0);
  while (clusters.size() > 1) {
    double best = kInf;
    std::size_t best_p = 0;
    std::size_t best_q = 0;
    for (std::size_t p = 0; p < clusters.size(); ++p) {
      const std::span<const double> row = linkage.row(clusters[p].row);
      for (std::size_t q = p + 1; q < clusters.size(); ++q) {
        const double l = row[clusters[q].row];
        if (l < best) {
          best = l;
          best_p = p;
          best_q = q;
        }
      }
    }
    if (!std::isfinite(best)) break;
    const Cluster left = clusters[best_p];
    const Cluster right = clusters[best_q];
    for (const Cluster& other : clusters) {
      if (other.row == left.row || other.row == right.row) continue;
      const double merged = std::fmin(linkage(left.row, other.row), linkage(right.row, other.row));
      linkage(left.row, other.row) = merged;
      linkage(other.row, left.row) = merged;
    }
    clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(best_q));
    clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(best_p));
    const uint64_t id = n + merges.size();
    clusters.push_back({id, left.row, left.size + right.size});
    merges.push_back({left.id, right.id, best, left.size + right.size});
  }
  return merges;
}

void append_linkage_leaves(uint64_t cluster, uint64_t n_leaves, std::span<const LinkageMerge> merges,
                           std::vector<uint64_t>& out) {
  // An explicit stack: a chain-shaped tree over hundreds of assets is that deep.
  std::vector<uint64_t> pending = {cluster};
  while (!pending.empty()) {
    const uint64_t id = pending.back();
    pending.pop_back();
    if (id < n_leaves) {
      out.push_back(id);
      continue;
    }
    const uint64_t k = id - n_leaves;
    if (k >= merges.size()) continue;
    pending.push_back(merges[k].right);
    pending.push_back(merges[k].left);
  }
}

bool all_unique_indices(std::span<const uint64_t> indices, uint64_t bound) {
  std::vector<uint64_t> sorted(indices.begin(), indices.end());
  std::sort(sorted.begin(), sorted.end());
  if (!sorted.empty() && sorted.back() >= bound) return false;
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

double cluster_variance(const SquareMatrix& covariance, std::span<const uint64_t> assets) {
  if (assets.size() == 1) return positive_or_floor(covariance(assets[0], assets[0]));
  std::vector<double> inverse(assets.size());
  for (std::size_t k = 0; k < assets.size(); ++k) {
    const double d = covariance(assets[k], assets[k]);
    inverse[k] = 1.0 / (std::isfinite(d) ? std::fmax(d, kMinVariance) : kMinVariance);
  }
  const Weights u = normalize_long_only(inverse);
  double v = 0.0;
  for (std::size_t a = 0; a < assets.size(); ++a) {
    for (std::size_t b = 0; b < assets.size(); ++b) {
      v += (u[a] * covariance(assets[a], assets[b])) * u[b];
    }
  }
  return positive_or_floor(v);
}

Weights optimize_hrp(const ReturnsMatrix& returns) {
  if (!is_valid(returns)) return {};
  const std::size_t n = returns.front().size();
  if (n == 1) return {1.0};
  const SquareMatrix raw = raw_covariance_matrix(returns);
  const std::vector<LinkageMerge> merges =
      single_linkage_clustering(correlation_distance(correlation_from_covariance(raw)));
  if (merges.size() < n - 1) return {};
  const std::vector<uint64_t> order = leaf_order(merges, n);
  if (order.size() != n || !all_unique_indices(order, n)) return {};
  const std::vector<double> by_position = bisect(with_ridge(raw), order);
  std::vector<double> by_asset(n);
  for (std::size_t k = 0; k < n; ++k) by_asset[order[k]] = by_position[k];
  const Weights w = normalize_long_only(by_asset);
  for (const double x : w) {
    if (x < -kNegativeWeightTolerance || !std::isfinite(x)) return {};
  }
  return normalize_long_only(w);
}

}  // namespace tessarin::optimize
