#include "stats/rank.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "stats/distribution_functions.h"

namespace tessarin::stats {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// |ρ| this close to 1 is a perfect rank agreement: p = 0 without the t
// transform, which would divide by zero.
constexpr double kPerfect = 1e-15;

bool any_nan(std::span<const double> values) {
  return std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); });
}

constexpr uint64_t kSignBit = uint64_t{1} << 63;

// An unsigned key whose order is the order of the values: negatives have all
// bits flipped, the rest only the sign bit. -0 takes the key of +0, so equal
// values have equal keys. REQUIRES: v is not NaN.
uint64_t sort_key(double v) {
  if (v == 0.0) v = 0.0;
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  return (bits & kSignBit) != 0 ? ~bits : bits | kSignBit;
}

struct Keyed {
  uint64_t key;
  std::size_t position;
};

// Below this size a comparison sort beats the radix passes' fixed cost.
constexpr std::size_t kRadixMinimum = 4096;
constexpr int kDigitBits = 11;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
constexpr int kDigits = (64 + kDigitBits - 1) / kDigitBits;

// Least-significant-digit radix sort, stable: equal keys keep their order.
void radix_sort(std::vector<Keyed>& items) {
  const std::size_t n = items.size();
  std::vector<std::size_t> counts(kDigits * kBuckets, 0);
  for (const Keyed& item : items) {
    for (int d = 0; d < kDigits; ++d) ++counts[d * kBuckets + ((item.key >> (d * kDigitBits)) & (kBuckets - 1))];
  }
  std::vector<Keyed> scratch(n);
  for (int d = 0; d < kDigits; ++d) {
    std::size_t* count = counts.data() + d * kBuckets;
    const int shift = d * kDigitBits;
    // A digit that every key shares moves nothing.
    if (count[(items[0].key >> shift) & (kBuckets - 1)] == n) continue;
    std::size_t offset = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) offset += std::exchange(count[b], offset);
    for (const Keyed& item : items) scratch[count[(item.key >> shift) & (kBuckets - 1)]++] = item;
    items.swap(scratch);
  }
}

// Positions 0..n-1 ordered by value, equal values in input order (a stable
// sort). REQUIRES: no NaN.
std::vector<Keyed> sorted_by_value(std::span<const double> values) {
  std::vector<Keyed> order(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) order[i] = {sort_key(values[i]), i};
  if (order.size() >= kRadixMinimum) {
    radix_sort(order);
  } else {
    std::sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) {
      return a.key < b.key || (a.key == b.key && a.position < b.position);
    });
  }
  return order;
}

double mean(std::span<const double> values) {
  double sum = 0.0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

// Two-tailed p-value of ρ over n pairs. REQUIRES: n >= 3, ρ in [-1, 1].
double spearman_p_value(double rho, std::size_t n) {
  if (std::fabs(std::fabs(rho) - 1.0) < kPerfect) return 0.0;
  const double df = static_cast<double>(n - 2);
  const double t = rho * std::sqrt(df / (1.0 - rho * rho));
  const double z = df / (df + t * t);
  if (z <= 0.0) return 0.0;
  if (z >= 1.0) return 1.0;
  const double a = df / 2.0;
  const double b = 0.5;
  // The continued fraction converges fast below (a + 1) / (a + b + 2) only.
  if (z > (a + 1.0) / (a + b + 2.0)) return 1.0 - regularized_incomplete_beta_cf(1.0 - z, b, a);
  return regularized_incomplete_beta_cf(z, a, b);
}

}  // namespace

std::vector<double> rankdata(std::span<const double> values) {
  const std::size_t n = values.size();
  if (any_nan(values)) return std::vector<double>(n, kNaN);
  const auto order = sorted_by_value(values);
  std::vector<double> ranks(n);
  for (std::size_t k = 0; k < n;) {
    std::size_t l = k + 1;
    while (l < n && order[l].key == order[k].key) ++l;
    // Sorted positions k..l-1 hold 1-based ranks k+1..l; their mean:
    const double rank = static_cast<double>(k + l + 1) * 0.5;
    for (std::size_t m = k; m < l; ++m) ranks[order[m].position] = rank;
    k = l;
  }
  return ranks;
}

SpearmanResult spearman(std::span<const double> x, std::span<const double> y) {
  const std::size_t n = x.size();
  if (y.size() != n || n < 3) return {kNaN, kNaN};
  const std::vector<double> rx = rankdata(x);
  const std::vector<double> ry = rankdata(y);
  const double mx = mean(rx);
  const double my = mean(ry);
  double sxy = 0.0;
  double sxx = 0.0;
  double syy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = rx[i] - mx;
    const double dy = ry[i] - my;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  if (sxx == 0.0 || syy == 0.0) return {kNaN, kNaN};
  double rho = sxy / std::sqrt(sxx * syy);
  if (std::isnan(rho)) return {kNaN, kNaN};
  rho = std::clamp(rho, -1.0, 1.0);
  return {rho, spearman_p_value(rho, n)};
}

double quintile_spread(std::span<const double> scores, std::span<const double> returns,
                       uint64_t n_quantiles) {
  const std::size_t n = scores.size();
  if (returns.size() != n || n_quantiles < 1 || n_quantiles > n) return kNaN;
  if (any_nan(scores) || any_nan(returns)) return kNaN;
  const auto order = sorted_by_value(scores);
  const std::size_t count = n / n_quantiles;
  double bottom = 0.0;
  double top = 0.0;
  for (std::size_t k = 0; k < count; ++k) bottom += returns[order[k].position];
  for (std::size_t k = n - count; k < n; ++k) top += returns[order[k].position];
  const double size = static_cast<double>(count);
  return top / size - bottom / size;
}

}  // namespace tessarin::stats
