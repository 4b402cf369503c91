/*
 * Iterates towards equal risk contributions w_i(Σw)_i. Each step rescales every weight by the
 * square root of the target share var/N over its current contribution, normalises, and blends
 * 60/40 with the previous weights. It stops once a step's squared move falls below 1e-16.
 */
#include "optimize/risk_parity.h"

#include <cmath>

#include "optimize/weights.h"

namespace tessarin::optimize {
namespace {

constexpr int kIterations = 600;
constexpr double kTolerance = 1e-16;
constexpr double kFloor = 1e-12;
// Each step moves 40% of the way to the proportional correction: the full
// step oscillates on strongly correlated assets.
constexpr double kKeep = 0.6;
constexpr double kMove = 0.4;

}  // namespace

Weights optimize_risk_parity(const ReturnsMatrix& returns) {
  if (!is_valid(returns)) return {};
  const std::size_t n = returns.front().size();
  if (n == 1) return {1.0};
  const SquareMatrix sigma = covariance_matrix(returns);
  Weights w(n, 1.0 / static_cast<double>(n));
  std::vector<double> raw(n);
  std::vector<double> blend(n);
  for (int k = 0; k < kIterations; ++k) {
    const std::vector<double> m = symmetric_mat_vec_mul(sigma, w);
    double wm = 0.0;
    for (std::size_t i = 0; i < n; ++i) wm += w[i] * m[i];
    const double var = std::fmax(wm, kFloor);
    const double target = var / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Example: a contribution four times the target halves the weight before normalising. The
      // 1e-12 floor keeps a zero contribution from dividing by zero, and a zero weight gets a zero
      // correction.
      const double r = w[i] * std::sqrt(target / std::fmax(std::fabs(w[i] * m[i]), kFloor));
      raw[i] = std::isfinite(r) ? std::fmax(r, 0.0) : 0.0;
    }
    const Weights corrected = normalize_long_only(raw);
    for (std::size_t i = 0; i < n; ++i) blend[i] = kKeep * w[i] + kMove * corrected[i];
    Weights next = normalize_long_only(blend);
    double d = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double diff = next[i] - w[i];
      d += diff * diff;
    }
    w = std::move(next);
    if (d < kTolerance) break;
  }
  return normalize_long_only(w);
}

}  // namespace tessarin::optimize
