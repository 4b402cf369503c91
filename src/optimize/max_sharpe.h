// Maximum-Sharpe weights: projected gradient ascent on the Sharpe ratio over
// the long-only simplex, from equal weights (450 steps at most, initial step
// 0.08 decaying by 0.995). Without any asset whose mean return beats the
// risk-free rate it returns the minimum-variance weights.
#ifndef TESSARIN_OPTIMIZE_MAX_SHARPE_H_
#define TESSARIN_OPTIMIZE_MAX_SHARPE_H_

#include "optimize/matrix.h"

namespace tessarin::optimize {

// `risk_free` is per period, in the matrix's units. Empty for an invalid
// matrix; weight 1 for one asset.
Weights optimize_max_sharpe(const ReturnsMatrix& returns, double risk_free);

}  // namespace tessarin::optimize

#endif  // TESSARIN_OPTIMIZE_MAX_SHARPE_H_
