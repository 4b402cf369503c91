// Minimum-variance weights: projected gradient descent on wᵀΣw over the
// long-only simplex, from equal weights, with a fixed initial step that decays
// geometrically.
//
// The step does not adapt to the covariance's scale: with daily returns
// (variances near 1e-4) the gradient is tiny against the step, and the
// iteration stops near equal weights when it runs out of iterations. This is
// the function's defined behaviour; optimize_min_variance_ex reports it.
#ifndef TESSARIN_OPTIMIZE_MIN_VARIANCE_H_
#define TESSARIN_OPTIMIZE_MIN_VARIANCE_H_

#include <cstdint>

#include "optimize/matrix.h"

namespace tessarin::optimize {

inline constexpr uint64_t kMinVarianceIterations = 350;
inline constexpr double kMinVarianceTolerance = 1e-16;

struct MinVarianceResult {
  Weights weights;          // empty for an invalid matrix
  uint64_t iterations = 0;  // gradient steps taken
  double last_change;       // Σ (w'_i - w_i)² of the last step; NaN when none ran
  bool converged = false;
};

// Descends until a step moves the weights by less than `tolerance` (squared
// length), at most `max_iterations` steps. One asset: weight 1, no steps,
// converged.
MinVarianceResult optimize_min_variance_ex(const ReturnsMatrix& returns, uint64_t max_iterations,
                                           double tolerance);

// optimize_min_variance_ex with 350 iterations and tolerance 1e-16, weights only.
Weights optimize_min_variance(const ReturnsMatrix& returns);

}  // namespace tessarin::optimize

#endif  // TESSARIN_OPTIMIZE_MIN_VARIANCE_H_
