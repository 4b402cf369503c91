/*
 * Estimates realized volatility from open, high, low and close series using one of four
 * estimators. realized_vol validates the four spans once, then dispatches to a helper. Each helper
 * assumes equal lengths, at least two bars, and strictly positive finite prices, so every log
 * ratio is defined. parse maps fixed method names and aliases to the enum. Results are standard
 * deviations of per-bar log returns with no annualising factor, and invalid input gives NaN.
 */
#include "volatility/realized_vol.h"

#include <cmath>
#include <limits>
#include <vector>

#include "volatility/sample_variance.h"

namespace tessarin::volatility {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLn2 = 0.6931471805599453;
// 2 ln 2 - 1, written out so the Garman-Klass weight does not depend on libm.
constexpr double kGarmanKlassCloseWeight = 0.3862943611198906;
// Yang-Zhang's k = kYzAlpha / (kYzBeta + (N + 1) / (N - 1)): the weights that
// minimise the estimator's variance for drift-free prices.
constexpr double kYzAlpha = 0.34;
constexpr double kYzBeta = 1.34;

struct MethodName {
  std::string_view text;
  RealizedVolMethod::Value method;
};

// Matched exactly and case-sensitively, so "CC" or "Parkinson" are not recognised.
constexpr MethodName kMethodNames[] = {
    {"close_to_close", RealizedVolMethod::CloseToClose},
    {"close", RealizedVolMethod::CloseToClose},
    {"cc", RealizedVolMethod::CloseToClose},
    {"parkinson", RealizedVolMethod::Parkinson},
    {"garman_klass", RealizedVolMethod::GarmanKlass},
    {"garman-klass", RealizedVolMethod::GarmanKlass},
    {"gk", RealizedVolMethod::GarmanKlass},
    {"yang_zhang", RealizedVolMethod::YangZhang},
    {"yang-zhang", RealizedVolMethod::YangZhang},
    {"yz", RealizedVolMethod::YangZhang},
};

bool all_positive_finite(std::span<const double> values) {
  for (double v : values) {
    // Written as a negation so that NaN, which fails every comparison, is rejected too.
    if (!(std::isfinite(v) && v > 0.0)) return false;
  }
  return true;
}

// Clamps a negative variance estimate to 0 before the square root; Garman-Klass and the
// Rogers-Satchell term of Yang-Zhang can produce one.
double root(double variance) { return std::sqrt(std::fmax(variance, 0.0)); }

double close_to_close(std::span<const double> close) {
  // n prices give n - 1 log returns; two prices leave one return, too few for a sample variance,
  // so 0 is returned.
  std::vector<double> r(close.size() - 1);
  for (size_t i = 1; i < close.size(); ++i) r[i - 1] = std::log(close[i] / close[i - 1]);
  if (r.size() < 2) return 0.0;
  return root(sample_variance(r));
}

double parkinson(std::span<const double> high, std::span<const double> low) {
  double sum = 0.0;
  for (size_t i = 0; i < high.size(); ++i) {
    const double range = std::log(high[i] / low[i]);
    sum += range * range;
  }
  // Example: two bars, each with ln(high/low) = 0.02, give 0.0008 / (4 ln 2 × 2) ≈ 1.44e-4, a
  // volatility of about 0.012.
  return root(sum / (4.0 * kLn2 * static_cast<double>(high.size())));
}

double garman_klass(std::span<const double> open, std::span<const double> high,
                    std::span<const double> low, std::span<const double> close) {
  double sum = 0.0;
  for (size_t i = 0; i < open.size(); ++i) {
    const double range = std::log(high[i] / low[i]);
    const double body = std::log(close[i] / open[i]);
    // A bar's term goes negative when 0.386 body² exceeds half of range², e.g. range 0.01 with
    // body 0.02; root then clamps a negative mean to 0.
    sum += 0.5 * (range * range) - kGarmanKlassCloseWeight * (body * body);
  }
  return root(sum / static_cast<double>(open.size()));
}

double yang_zhang(std::span<const double> open, std::span<const double> high,
                  std::span<const double> low, std::span<const double> close) {
  const size_t n = open.size();
  // Three prices are needed: two bar-to-bar pairs for the sample variances, and a non-zero bars -
  // 1 in the formula for k.
  if (n < 3) return kNaN;
  std::vector<double> overnight(n - 1);
  std::vector<double> body(n - 1);
  double rs_sum = 0.0;
  // The first bar only supplies the previous close; the overnight, body and Rogers-Satchell terms
  // start at the second.
  for (size_t i = 1; i < n; ++i) {
    overnight[i - 1] = std::log(open[i] / close[i - 1]);
    body[i - 1] = std::log(close[i] / open[i]);
    const double rs = std::log(high[i] / open[i]) * std::log(high[i] / close[i]) +
                      std::log(low[i] / open[i]) * std::log(low[i] / close[i]);
    rs_sum += rs;
  }
  const double bars = static_cast<double>(n - 1);
  const double rogers_satchell = rs_sum / bars;
  // Example: three prices give bars = 2 and k = 0.34 / (1.34 + 3) ≈ 0.078.
  const double k = kYzAlpha / (kYzBeta + (bars + 1.0) / (bars - 1.0));
  return root(sample_variance(overnight) + k * sample_variance(body) + (1.0 - k) * rogers_satchell);
}

}  // namespace

std::optional<RealizedVolMethod::Value> RealizedVolMethod::parse(std::string_view text) {
  for (const MethodName& name : kMethodNames) {
    if (name.text == text) return name.method;
  }
  return std::nullopt;
}

double realized_vol(std::span<const double> open, std::span<const double> high,
                    std::span<const double> low, std::span<const double> close,
                    RealizedVolMethod::Value method) {
  const size_t n = open.size();
  // Mismatched lengths or fewer than two bars give NaN before any helper indexes the spans.
  if (high.size() != n || low.size() != n || close.size() != n || n < 2) return kNaN;
  if (!all_positive_finite(open) || !all_positive_finite(high) || !all_positive_finite(low) ||
      !all_positive_finite(close)) {
    return kNaN;
  }
  switch (method) {
    case RealizedVolMethod::CloseToClose:
      return close_to_close(close);
    case RealizedVolMethod::Parkinson:
      return parkinson(high, low);
    case RealizedVolMethod::GarmanKlass:
      return garman_klass(open, high, low, close);
    case RealizedVolMethod::YangZhang:
      return yang_zhang(open, high, low, close);
  }
  // Reached only for a value outside the four named methods.
  return kNaN;
}

}  // namespace tessarin::volatility
