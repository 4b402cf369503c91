/*
 * Runs projected gradient descent on wᵀΣw with the ridged covariance and reports how it stopped.
 * iterations counts only steps whose projection succeeded. converged is set only when a step's
 * squared move falls under the tolerance, so reaching the iteration cap or a failed projection
 * leaves it false.
 */
#include "optimize/min_variance.h"

#include <limits>
#include <optional>

#include "optimize/weights.h"

namespace tessarin::optimize {
namespace {

constexpr double kInitialStep = 0.2;
constexpr double kStepDecay = 0.995;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double squared_distance(const Weights& a, const Weights& b) {
  double d = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double diff = a[i] - b[i];
    d += diff * diff;
  }
  return d;
}

}  // namespace

MinVarianceResult optimize_min_variance_ex(const ReturnsMatrix& returns, uint64_t max_iterations,
                                           double tolerance) {
  MinVarianceResult result;
  // Stays NaN for an invalid matrix, one asset, max_iterations 0, or a first projection that
  // fails.
  result.last_change = kNaN;
  if (!is_valid(returns)) return result;
  const std::size_t n = returns.front().size();
  if (n == 1) {
    result.weights = {1.0};
    result.converged = true;
    return result;
  }
  const SquareMatrix sigma = covariance_matrix(returns);
  Weights w(n, 1.0 / static_cast<double>(n));
  Weights candidate(n);
  double step = kInitialStep;
  while (result.iterations < max_iterations) {
    const std::vector<double> m = symmetric_mat_vec_mul(sigma, w);
    // The gradient of wᵀΣw is 2Σw because Σ is symmetric.
    for (std::size_t i = 0; i < n; ++i) candidate[i] = w[i] - step * (2.0 * m[i]);
    std::optional<Weights> next = project_simplex(candidate);
    if (!next) break;
    result.last_change = squared_distance(*next, w);
    ++result.iterations;
    w = std::move(*next);
    if (result.last_change < tolerance) {
      result.converged = true;
      break;
    }
    step *= kStepDecay;
  }
  // Normalising again absorbs rounding left by the projection; if no step ran, this returns the
  // equal starting weights.
  result.weights = normalize_long_only(w);
  return result;
}

Weights optimize_min_variance(const ReturnsMatrix& returns) {
  return optimize_min_variance_ex(returns, kMinVarianceIterations, kMinVarianceTolerance).weights;
}

}  // namespace tessarin::optimize
