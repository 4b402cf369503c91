// Inverse tail-risk weights: each asset weighted by the inverse of its
// conditional value at risk (mean of the worst losses) or of its conditional
// drawdown at risk (mean of the deepest drawdowns), normalised to sum 1.
//
// Both measures average the k = ceil((1 - alpha) T) worst of T observations,
// at least one and at most T.
#ifndef TESSARIN_OPTIMIZE_TAIL_RISK_H_
#define TESSARIN_OPTIMIZE_TAIL_RISK_H_

#include <span>

#include "optimize/matrix.h"

namespace tessarin::optimize {

// Mean of the k largest losses max(-r_t, 0).
double asset_cvar(std::span<const double> returns, double alpha);

// Mean of the k largest drawdowns of the wealth path compounded from 1 (each
// period's growth factor floored at 1e-9, so wealth stays positive).
double asset_cdar(std::span<const double> returns, double alpha);

// Weights inverse to each asset's CVaR (CDaR), risks floored at 1e-8; alpha is
// clamped to [0.5, 0.999]. Empty for an invalid matrix; weight 1 for one asset.
Weights inverse_cvar_weights(const ReturnsMatrix& returns, double alpha);
Weights inverse_cdar_weights(const ReturnsMatrix& returns, double alpha);

}  // namespace tessarin::optimize

#endif  // TESSARIN_OPTIMIZE_TAIL_RISK_H_
