/*
 * Computes a fixed-coefficient GARCH-style volatility forecast. Lag counts are clamped, and
 * returns are centred when a constant mean is requested. decaying_weights builds the α and β
 * vectors, a variance recursion runs over the residuals, and one last step gives the forecast.
 * Every intermediate variance is floored, and non-finite input or output falls back to the
 * returns' sample standard deviation.
 */
#include "volatility/garch.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "volatility/sample_variance.h"

namespace tessarin::volatility {
namespace {

size_t lag_count(uint64_t requested, size_t n) {
  // Example: requested 20 with 5 returns gives min(8, 5) = 5 lags; requested 0 gives 1.
  const uint64_t lags = requested == 0 ? 1 : std::min(requested, kGarchLagCap);
  return static_cast<size_t>(std::min<uint64_t>(lags, n));
}

bool constant_mean(std::string_view mean) {
  std::string lower(mean);
  for (char& c : lower) {
    // ASCII-only lowercasing, so "Constant" and "MEAN" both match.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "constant" || lower == "mean";
}

double sum_of(const std::vector<double>& values) {
  double sum = 0.0;
  for (double v : values) sum += v;
  return sum;
}

}  // namespace

std::vector<double> decaying_weights(size_t count, double total, double decay) {
  std::vector<double> raw(count);
  double power = 1.0;
  for (size_t k = 0; k < count; ++k) {
    raw[k] = power;
    power *= decay;
  }
  // The floor keeps the division defined when count is 0; the loop then has nothing to scale.
  const double s = std::fmax(sum_of(raw), 1e-12);
  // Example: count 2, total 0.08 and decay 0.8 give raw 1 and 0.8, sum 1.8, and weights of about
  // 0.0444 and 0.0356, still totalling 0.08.
  for (double& w : raw) w = total * w / s;
  return raw;
}

double garch_ewma_forecast(std::span<const double> returns, uint64_t p, uint64_t q,
                           std::string_view mean) {
  const size_t n = returns.size();
  if (n < 2) return 0.0;
  const double sample = sample_variance(returns);
  const double fallback = std::isfinite(sample) ? std::sqrt(std::fmax(sample, 0.0)) : 0.0;
  for (double r : returns) {
    // A single non-finite return skips the recursion entirely.
    if (!std::isfinite(r)) return fallback;
  }

  const size_t lags_p = lag_count(p, n);
  const size_t lags_q = lag_count(q, n);
  double mu = 0.0;
  if (constant_mean(mean)) {
    double sum = 0.0;
    for (double r : returns) sum += r;
    mu = sum / static_cast<double>(n);
  }
  std::vector<double> squared(n);
  std::vector<double> residuals(n);
  for (size_t t = 0; t < n; ++t) {
    residuals[t] = returns[t] - mu;
    squared[t] = residuals[t] * residuals[t];
  }
  const double v_raw = sample_variance(residuals);
  const double v = std::isfinite(v_raw) ? std::fmax(v_raw, kGarchVarianceFloor) : kGarchVarianceFloor;

  const std::vector<double> alpha = decaying_weights(lags_p, kArchWeightTotal, kArchDecay);
  const std::vector<double> beta = decaying_weights(lags_q, kRecursionWeightTotal, kRecursionDecay);
  // With one lag each, 1 - 0.08 - 0.9 = 0.02, so ω = 0.02 v; the floor only comes into play if the
  // weights total 1 or more.
  const double omega = std::fmax(1.0 - sum_of(alpha) - sum_of(beta), kOmegaFloor) * v;

  // sigma2[t] for t = 0..n; sigma2[0] = v seeds the first step, and lags that
  // reach before the start are left out.
  std::vector<double> sigma2(n + 1, v);
  for (size_t t = 1; t <= n; ++t) {
    double s = omega;
    // k < t drops lags that reach before the series start: at t = 1 only squared[0] and sigma2[0]
    // enter.
    for (size_t k = 0; k < lags_p && k < t; ++k) s += alpha[k] * squared[t - 1 - k];
    for (size_t k = 0; k < lags_q && k < t; ++k) s += beta[k] * sigma2[t - 1 - k];
    sigma2[t] = std::fmax(s, kGarchVarianceFloor);
  }
  double f = omega;
  // The lag counts never exceed n, so squared[n - 1 - k] and sigma2[n - k] stay in range; the β
  // terms read from sigma2[n] backwards.
  for (size_t k = 0; k < lags_p; ++k) f += alpha[k] * squared[n - 1 - k];
  for (size_t k = 0; k < lags_q; ++k) f += beta[k] * sigma2[n - k];
  const double forecast = std::sqrt(std::fmax(f, kGarchVarianceFloor));
  return std::isfinite(forecast) ? forecast : fallback;
}

}  // namespace tessarin::volatility
