// The functions behind the significance tests: the log-gamma function, the
// continued fraction of the regularized incomplete beta function, and the
// standard normal distribution (its inverse and its cumulative function).
//
// Every function is a closed formula or a bounded loop whose constants and
// operation order fix the last bits of the result; the sources are built with
// -ffp-contract=off so no a * b + c is ever fused.
#ifndef TESSARIN_STATS_DISTRIBUTION_FUNCTIONS_H_
#define TESSARIN_STATS_DISTRIBUTION_FUNCTIONS_H_

namespace tessarin::stats {

// ln Γ(x): the Lanczos approximation (g = 7, nine coefficients) for x >= 0.5,
// the reflection formula below that.
double ln_gamma(double x);

// Iₓ(a, b) through the modified Lentz evaluation of its continued fraction
// (at most 200 terms). Converges fast only for x < (a + 1) / (a + b + 2); the
// caller picks the symmetric form I₁₋ₓ(b, a) above that point.
double regularized_incomplete_beta_cf(double x, double a, double b);

// Φ⁻¹(p) by Acklam's rational approximation without a refinement step:
// -inf for p <= 0, +inf for p >= 1.
double inverse_standard_normal_cdf(double p);

// Φ(z) through the Abramowitz and Stegun approximation 7.1.26 of erf
// (absolute error below 1.5e-7).
double standard_normal_cdf(double z);

}  // namespace tessarin::stats

#endif  // TESSARIN_STATS_DISTRIBUTION_FUNCTIONS_H_
