/*
 * Deflates a Sharpe ratio for multiple testing. The ratio's variance comes from the skewness and
 * kurtosis, divided by n_trials - 1. The benchmark is that standard deviation times the expected
 * maximum of n_trials standard normals. The result is Φ of the ratio's distance above the
 * benchmark, in standard deviations, and each non-finite or degenerate intermediate returns NaN.
 */
#include "stats/deflated_sharpe.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "stats/distribution_functions.h"

namespace tessarin::stats {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kE = 2.718281828459045;
constexpr double kEulerMascheroni = 0.5772156649015329;
constexpr double kOneMinusEulerMascheroni = 0.42278433509846713;
// The quantiles stay strictly inside (0, 1), where Φ⁻¹ is finite.
constexpr double kMinQuantile = 2.220446049250313e-16;
constexpr double kMaxQuantile = 0.9999999999999998;

double quantile(double q) { return std::clamp(q, kMinQuantile, kMaxQuantile); }

// Expected maximum of n standard normal draws (in units of σ).
double expected_max(double n) {
  // Blends Φ⁻¹(1 - 1/n) and Φ⁻¹(1 - 1/(e·n)) with weights 1 - γ and γ; for n = 2 that is 0 × 0.42
  // + about 0.90 × 0.58, roughly 0.52.
  const double q1 = quantile(1.0 + 1.0 / (-n));
  const double q2 = quantile(1.0 + 1.0 / (-kE * n));
  return inverse_standard_normal_cdf(q1) * kOneMinusEulerMascheroni +
         inverse_standard_normal_cdf(q2) * kEulerMascheroni;
}

}  // namespace

double deflated_sharpe(double sharpe, uint64_t n_trials, double skewness, double kurtosis) {
  if (n_trials == 1) return sharpe;
  if (n_trials == 0 || kurtosis <= 0.0 || sharpe < 0.0) return kNaN;
  if (!std::isfinite(sharpe) || !std::isfinite(skewness) || !std::isfinite(kurtosis)) return kNaN;
  const double sr = sharpe;
  // For normal returns (skewness 0, kurtosis 3) this is 1 + SR²/2.
  const double v = 1.0 - sr * skewness + sr * (sr * ((kurtosis - 1.0) * 0.25));
  if (!std::isfinite(v) || !(v > 0.0)) return kNaN;
  const double n = static_cast<double>(n_trials);
  const double variance = v / (n - 1.0);
  const double sigma = std::sqrt(variance);
  if (variance == 0.0 || !std::isfinite(sigma)) return kNaN;
  const double e = expected_max(n);
  if (!std::isfinite(e)) return kNaN;
  const double z = (sr - sigma * e) / sigma;
  if (std::isnan(z)) return kNaN;
  // An infinite distance maps straight to the limits of Φ rather than through the approximation.
  if (std::isinf(z)) return z > 0.0 ? 1.0 : 0.0;
  return standard_normal_cdf(z);
}

}  // namespace tessarin::stats
