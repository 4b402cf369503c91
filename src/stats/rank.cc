#include "stats/rank.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "stats/special_functions.h"

namespace tessarin::stats {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// |ρ| this close to 1 is a perfect rank agreement: p = 0 without the t
// transform, which would divide by zero.
constexpr double kPerfect = 1e-15;

bool any_nan(std::span<const double> values) {
  return std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); });
}

// Positions 0..n-1 ordered by value, equal values in input order. Sorting
// (value, position) pairs keeps the values next to the keys, which is much
// faster on millions of entries than sorting positions through an indirection;
// ordering ties by position is exactly the stable order. REQUIRES: no NaN.
std::vector<std::pair<double, std::size_t>> sorted_by_value(std::span<const double> values) {
  std::vector<std::pair<double, std::size_t>> order(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) order[i] = {values[i], i};
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first < b.first || (!(b.first < a.first) && a.second < b.second);
  });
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
    while (l < n && order[l].first == order[k].first) ++l;
    // Sorted positions k..l-1 hold 1-based ranks k+1..l; their mean:
    const double rank = static_cast<double>(k + l + 1) * 0.5;
    for (std::size_t m = k; m < l; ++m) ranks[order[m].second] = rank;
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
  for (std::size_t k = 0; k < count; ++k) bottom += returns[order[k].second];
  for (std::size_t k = n - count; k < n; ++k) top += returns[order[k].second];
  const double size = static_cast<double>(count);
  return top / size - bottom / size;
}

}  // namespace tessarin::stats
