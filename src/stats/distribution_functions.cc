/*
 * Evaluates the special functions the significance tests need, each as a fixed sequence of
 * floating-point steps on read-only coefficient tables, with no state kept between calls. ln_gamma
 * supplies the log-beta prefactor of regularized_incomplete_beta_cf; the normal quantile and
 * cumulative functions stand apart from both.
 */
#include "stats/distribution_functions.h"

#include <array>
#include <cmath>
#include <limits>

namespace tessarin::stats {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;
constexpr double kLnPi = 1.1447298858494002;
constexpr double kHalfLnTwoPi = 0.9189385332046727;

// Lanczos coefficients for g = 7, n = 9.
// t = y + g + 1/2 with g = 7.
constexpr double kLanczosShift = 7.5;
constexpr std::array<double, 9> kLanczos = {
    0.9999999999998099,     676.5203681218851,     -1259.1392167224028,
    771.3234287776531,      -176.6150291621406,    12.507343278686905,
    -0.13857109526572012,   9.984369578019572e-06, 1.5056327351493116e-07,
};

// Lentz's floor for a vanishing denominator, and the fraction's limits.
constexpr double kTiny = 1e-30;
constexpr int kMaxTerms = 200;
constexpr double kConverged = 3e-14;

// Replaces any value nearer to zero than kTiny by +kTiny, keeping the Lentz recurrences from
// dividing by zero.
double floored(double d) { return std::fabs(d) < kTiny ? kTiny : d; }

// Acklam's coefficients: central region (a / b), tails (c / d).
constexpr std::array<double, 6> kA = {-3.969683028665376e+01, 2.209460984245205e+02,
                                      -2.759285104469687e+02, 1.383577518672690e+02,
                                      -3.066479806614716e+01, 2.506628277459239e+00};
constexpr std::array<double, 5> kB = {-5.447609879822406e+01, 1.615858368580409e+02,
                                      -1.556989798598866e+02, 6.680131188771972e+01,
                                      -1.328068155288572e+01};
constexpr std::array<double, 6> kC = {-7.784894002430293e-03, -3.223964580411365e-01,
                                      -2.400758277161838e+00, -2.549732539343734e+00,
                                      4.374664141464968e+00,  2.938163982698783e+00};
constexpr std::array<double, 4> kD = {7.784695709041462e-03, 3.224671290700398e-01,
                                      2.445134137142996e+00, 3.754408661907416e+00};
// Below kLowBreak the lower-tail formula applies, above kHighBreak its mirror, and between them
// the central rational function in (p - 0.5)².
constexpr double kLowBreak = 0.02425;
constexpr double kHighBreak = 1.0 - kLowBreak;  // 0.97575

// The lower-tail rational function of q = sqrt(-2 ln p).
double acklam_tail(double q) {
  const double num = ((((kC[0] * q + kC[1]) * q + kC[2]) * q + kC[3]) * q + kC[4]) * q + kC[5];
  const double den = (((kD[0] * q + kD[1]) * q + kD[2]) * q + kD[3]) * q + 1.0;
  return num / den;
}

// Abramowitz and Stegun 7.1.26.
constexpr double kErfP = 0.3275911;
constexpr std::array<double, 5> kErf = {0.254829592, -0.284496736, 1.421413741, -1.453152027,
                                        1.061405429};
constexpr double kSqrtTwo = 1.4142135623730951;

// erf(x) for x >= 0.
double erf_approx(double x) {
  const double t = 1.0 / (1.0 + kErfP * x);
  const double poly = t * (kErf[0] + t * (kErf[1] + t * (kErf[2] + t * (kErf[3] + t * kErf[4]))));
  return 1.0 - poly * std::exp(-x * x);
}

// Zero maps to zero, so standard_normal_cdf(0) is exactly 0.5.
double sign(double z) { return z > 0.0 ? 1.0 : (z < 0.0 ? -1.0 : 0.0); }

}  // namespace

double ln_gamma(double x) {
  // Reflection Γ(x)Γ(1 - x) = π / sin(πx); since 1 - x > 0.5, the recursive call takes the Lanczos
  // branch.
  if (x < 0.5) return kLnPi - std::log(std::sin(kPi * x)) - ln_gamma(1.0 - x);
  // The Lanczos sum approximates Γ(y + 1), hence the shift; x = 1 gives y = 0 and a result near ln
  // 1 = 0.
  const double y = x - 1.0;
  double sum = kLanczos[0];
  for (std::size_t i = 1; i < kLanczos.size(); ++i) sum += kLanczos[i] / (y + static_cast<double>(i));
  const double t = y + kLanczosShift;
  return (y + 0.5) * std::log(t) + kHalfLnTwoPi - t + std::log(sum);
}

double regularized_incomplete_beta_cf(double x, double a, double b) {
  const double qab = a + b;
  const double qap = a + 1.0;
  const double qam = a - 1.0;
  double c = 1.0;
  // Starts the modified Lentz recurrence with the fraction's first term; h holds the partial value
  // after each pair of steps.
  double d = 1.0 / floored(1.0 - qab * x / qap);
  double h = d;
  for (int m = 1; m <= kMaxTerms; ++m) {
    const double md = static_cast<double>(m);
    const double m2 = 2.0 * md;
    // Even step.
    double aa = md * (b - md) * x / ((qam + m2) * (a + m2));
    d = 1.0 / floored(1.0 + aa * d);
    c = floored(1.0 + aa / c);
    h *= d * c;
    // Odd step.
    aa = -(a + md) * (qab + md) * x / ((a + m2) * (qap + m2));
    d = 1.0 / floored(1.0 + aa * d);
    c = floored(1.0 + aa / c);
    const double delta = d * c;
    h *= delta;
    // Only the odd step's factor is tested; after kMaxTerms iterations h is returned as it stands.
    if (std::fabs(delta - 1.0) <= kConverged) break;
  }
  const double ln_beta = ln_gamma(a) + ln_gamma(b) - ln_gamma(a + b);
  // Scales the fraction by xᵃ(1 - x)ᵇ / (a·B(a, b)), computed in logs so large a and b do not
  // overflow.
  return std::exp(a * std::log(x) + b * std::log(1.0 - x) - ln_beta) / a * h;
}

double inverse_standard_normal_cdf(double p) {
  if (p <= 0.0) return -kInf;
  if (p >= 1.0) return kInf;
  if (p < kLowBreak) return acklam_tail(std::sqrt(-2.0 * std::log(p)));
  if (p <= kHighBreak) {
    const double q = p - 0.5;
    const double r = q * q;
    const double num = (((((kA[0] * r + kA[1]) * r + kA[2]) * r + kA[3]) * r + kA[4]) * r + kA[5]) * q;
    const double den = ((((kB[0] * r + kB[1]) * r + kB[2]) * r + kB[3]) * r + kB[4]) * r + 1.0;
    return num / den;
  }
  // Upper tail by symmetry: Φ⁻¹(p) = -Φ⁻¹(1 - p).
  return -acklam_tail(std::sqrt(-2.0 * std::log(1.0 - p)));
}

double standard_normal_cdf(double z) {
  // Φ(z) = (1 + erf(z/√2)) / 2 with erf odd, so the approximation only ever sees a non-negative
  // argument.
  return 0.5 * (1.0 + sign(z) * erf_approx(std::fabs(z) / kSqrtTwo));
}

}  // namespace tessarin::stats
