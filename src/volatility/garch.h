// A one-step-ahead volatility forecast from a GARCH(p, q)-shaped variance
// recursion whose coefficients are fixed, not fitted: the ARCH (α) and
// recursion (β) weights decay geometrically from preset totals, and the
// constant term ω makes the recursion revert to the sample variance of the
// residuals. With p = q = 1 it is GARCH(1,1) with α = 0.08, β = 0.9 and
// ω = 0.02 × the sample variance.
//
// 1. Never fails: fewer than two returns give 0; a non-finite return, or a
//    forecast that overflows, gives the sample standard deviation of the
//    returns (0 when that is not finite either).
// 2. Every variance used or produced is at least kGarchVarianceFloor, so a
//    constant series forecasts sqrt(1e-12) = 1e-6, not 0.
#ifndef TESSARIN_VOLATILITY_GARCH_H_
#define TESSARIN_VOLATILITY_GARCH_H_

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tessarin::volatility {

inline constexpr double kArchWeightTotal = 0.08;
inline constexpr double kArchDecay = 0.8;
inline constexpr double kRecursionWeightTotal = 0.9;
inline constexpr double kRecursionDecay = 0.85;
// Longer lags carry weights of under 2% of the first; more would only cost time.
inline constexpr uint64_t kGarchLagCap = 8;
// ω keeps at least this share of the variance, so the recursion always reverts.
inline constexpr double kOmegaFloor = 1e-6;
inline constexpr double kGarchVarianceFloor = 1e-12;

// `count` weights total × decay^k / Σ decay^j (the sum floored at 1e-12);
// empty for a count of 0.
std::vector<double> decaying_weights(size_t count, double total, double decay);

// The forecast standard deviation of the next return, in the units of
// `returns`. p and q are the ARCH and recursion lag counts (0 counts as 1,
// above kGarchLagCap as the cap, and never more than the number of returns).
// `mean` selects the mean model: "constant" or "mean" in any ASCII letter case
// subtract the sample mean; any other text means a zero mean.
double garch_ewma_forecast(std::span<const double> returns, uint64_t p, uint64_t q,
                           std::string_view mean);

}  // namespace tessarin::volatility

#endif  // TESSARIN_VOLATILITY_GARCH_H_
