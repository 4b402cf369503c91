// Long-only weight vectors: cleaning and normalising them, the Euclidean
// projection onto the probability simplex that keeps the gradient methods
// feasible, and inverse-risk weights.
//
// A NaN-ignoring maximum (std::fmax) is used wherever a value is floored, so a
// NaN operand takes the floor instead of spreading.
#ifndef TESSARIN_OPTIMIZE_WEIGHTS_H_
#define TESSARIN_OPTIMIZE_WEIGHTS_H_

#include <optional>
#include <span>
#include <vector>

#include "optimize/matrix.h"

namespace tessarin::optimize {

// Negative, infinite and NaN entries become 0; the rest is scaled to sum 1.
// A sum of at most 1e-12 gives equal weights instead.
Weights normalize_long_only(std::span<const double> weights);

// The point of the simplex {w >= 0, Σ w = 1} nearest to v, normalised with
// normalize_long_only. Fails (nullopt) when v is empty or has no strictly
// positive finite entry.
std::optional<Weights> project_simplex(std::span<const double> v);

// 1 / r_k where r_k is positive and finite, else 1.0; not normalised.
std::vector<double> inverse_risk_weights(std::span<const double> risks);

}  // namespace tessarin::optimize

#endif  // TESSARIN_OPTIMIZE_WEIGHTS_H_
