// The two-pass sample variance shared by the volatility estimators and the
// GARCH forecast: the mean first, then the squared deviations, in index order,
// so both compute the same bits for the same series.
#ifndef TESSARIN_VOLATILITY_SAMPLE_VARIANCE_H_
#define TESSARIN_VOLATILITY_SAMPLE_VARIANCE_H_

#include <span>

namespace tessarin::volatility {

// Σ(x - x̄)² / (n - 1). REQUIRES: x.size() >= 2.
double sample_variance(std::span<const double> x);

}  // namespace tessarin::volatility

#endif  // TESSARIN_VOLATILITY_SAMPLE_VARIANCE_H_
