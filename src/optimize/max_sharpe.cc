/*
 * Maximises the Sharpe ratio (excess·w)/sqrt(wᵀΣw) by projected gradient ascent on the ridged
 * covariance. Each step computes Σw once and uses it for both the variance and the gradient. It
 * then moves by a step that shrinks 0.5% per iteration and pulls the result back onto the simplex
 * with project_simplex.
 */
#include "optimize/max_sharpe.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "optimize/min_variance.h"
#include "optimize/weights.h"

namespace tessarin::optimize {
namespace {

constexpr int kIterations = 450;
constexpr double kInitialStep = 0.08;
constexpr double kStepDecay = 0.995;
constexpr double kTolerance = 1e-16;
constexpr double kMinVariance = 1e-12;

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return sum;
}

}  // namespace

Weights optimize_max_sharpe(const ReturnsMatrix& returns, double risk_free) {
  if (!is_valid(returns)) return {};
  const std::size_t n = returns.front().size();
  if (n == 1) return {1.0};
  std::vector<double> excess = column_means(returns);
  for (double& e : excess) e -= risk_free;
  // With no positive finite excess return, no long-only mix can earn above the risk-free rate, so
  // the minimum-variance weights are returned instead.
  if (!std::any_of(excess.begin(), excess.end(),
                   [](double e) { return e > 0.0 && std::isfinite(e); })) {
    return optimize_min_variance(returns);
  }
  const SquareMatrix sigma = covariance_matrix(returns);
  Weights w(n, 1.0 / static_cast<double>(n));
  Weights candidate(n);
  double step = kInitialStep;
  for (int k = 0; k < kIterations; ++k) {
    const std::vector<double> m = symmetric_mat_vec_mul(sigma, w);
    const double var = std::fmax(dot(w, m), kMinVariance);
    const double vol = std::sqrt(var);
    const double ret = dot(excess, w);
    for (std::size_t j = 0; j < n; ++j) {
      // The Sharpe gradient is excess_j/σ − ret·(Σw)_j/σ³, with σ³ written as vol·var. The 1e-12
      // variance floor keeps it finite when wᵀΣw is near zero.
      const double g = excess[j] / vol - m[j] * ret / (vol * var);
      candidate[j] = w[j] + g * step;
    }
    std::optional<Weights> next = project_simplex(candidate);
    if (!next) break;
    double d = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double diff = (*next)[i] - w[i];
      d += diff * diff;
    }
    w = std::move(*next);
    if (d < kTolerance) break;
    step *= kStepDecay;
  }
  return normalize_long_only(w);
}

}  // namespace tessarin::optimize
