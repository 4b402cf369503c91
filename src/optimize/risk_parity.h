// Risk-parity weights: a damped fixed-point iteration towards equal risk
// contributions w_i (Σw)_i, from equal weights, at most 600 steps. Scale-free:
// multiplying the returns by a constant leaves the weights (almost) unchanged.
#ifndef TESSARIN_OPTIMIZE_RISK_PARITY_H_
#define TESSARIN_OPTIMIZE_RISK_PARITY_H_

#include "optimize/matrix.h"

namespace tessarin::optimize {

// Empty for an invalid matrix; weight 1 for one asset.
Weights optimize_risk_parity(const ReturnsMatrix& returns);

}  // namespace tessarin::optimize

#endif  // TESSARIN_OPTIMIZE_RISK_PARITY_H_
