/*
 * Simplex helpers shared by the optimisers: cleanup and renormalisation of long-only weights,
 * Euclidean projection onto the simplex, and raw inverse-risk weights.
 */
#include "optimize/weights.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tessarin::optimize {
namespace {

constexpr double kMinWeightSum = 1e-12;

}  // namespace

Weights normalize_long_only(std::span<const double> weights) {
  Weights w(weights.begin(), weights.end());
  double sum = 0.0;
  for (double& x : w) {
    // NaN, negative and infinite entries count as 0, e.g. {2, -1, NaN, 6} becomes {0.25, 0, 0,
    // 0.75}. A sum at or below 1e-12 falls to equal weights; an empty input stays empty.
    if (!(x >= 0.0) || std::isinf(x)) x = 0.0;
    sum += x;
  }
  if (sum <= kMinWeightSum) {
    std::fill(w.begin(), w.end(), 1.0 / static_cast<double>(w.size()));
    return w;
  }
  for (double& x : w) x /= sum;
  return w;
}

std::optional<Weights> project_simplex(std::span<const double> v) {
  if (!std::any_of(v.begin(), v.end(), [](double x) { return x > 0.0 && std::isfinite(x); })) {
    return std::nullopt;
  }
  // Descending, NaN entries last: they can never define the threshold.
  std::vector<double> u(v.begin(), v.end());
  const auto numbers = std::partition(u.begin(), u.end(), [](double x) { return !std::isnan(x); });
  std::sort(u.begin(), numbers, std::greater<>());
  std::size_t rho = 0;
  double sum = 0.0;
  double sum_at_rho = 0.0;
  for (std::size_t j = 0; j < u.size(); ++j) {
    sum += u[j];
    // Keeps the last j at which the j+1 largest values still lie above their common shift. For
    // example, {0.6, 0.5, -0.2} gives rho 2, theta (1.1 - 1)/2 = 0.05 and weights {0.55, 0.45, 0}.
    if (u[j] > (sum - 1.0) / static_cast<double>(j + 1)) {
      rho = j + 1;
      sum_at_rho = sum;
    }
  }
  // Only an infinite entry leaves no threshold; there is no nearest point then.
  if (rho == 0) return std::nullopt;
  const double theta = (sum_at_rho - 1.0) / static_cast<double>(rho);
  Weights w(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) w[i] = std::fmax(v[i] - theta, 0.0);
  return normalize_long_only(w);
}

std::vector<double> inverse_risk_weights(std::span<const double> risks) {
  std::vector<double> out(risks.size());
  for (std::size_t k = 0; k < risks.size(); ++k) {
    const double r = risks[k];
    // Non-positive or non-finite risks get 1, and the output is not normalised: {0.02, 0.04, 0}
    // gives {50, 25, 1}.
    out[k] = (r > 0.0 && std::isfinite(r)) ? 1.0 / r : 1.0;
  }
  return out;
}

}  // namespace tessarin::optimize
