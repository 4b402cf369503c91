#include "optimize/tail_risk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "optimize/weights.h"

namespace tessarin::optimize {
namespace {

constexpr double kMinAlpha = 0.5;
constexpr double kMaxAlpha = 0.999;
constexpr double kMinRisk = 1e-8;
constexpr double kMinGrowth = 1e-9;

// ceil((1 - alpha) T) as an unsigned count: NaN and negatives give 0, which
// becomes 1; never more than T.
std::size_t tail_size(double alpha, std::size_t t) {
  const double k = std::ceil((1.0 - alpha) * static_cast<double>(t));
  if (!(k >= 1.0)) return 1;
  if (k >= static_cast<double>(t)) return t;
  return static_cast<std::size_t>(k);
}

// Mean of the k largest values, added largest first. Only the tail is sorted:
// the k largest are selected first, in linear time. REQUIRES: 1 <= k <=
// values.size(), no NaN.
double mean_of_largest(std::vector<double>& values, std::size_t k) {
  const auto tail_end = values.begin() + static_cast<std::ptrdiff_t>(k);
  std::nth_element(values.begin(), tail_end - 1, values.end(), std::greater<>());
  std::sort(values.begin(), tail_end, std::greater<>());
  double sum = 0.0;
  for (std::size_t i = 0; i < k; ++i) sum += values[i];
  return sum / static_cast<double>(k);
}

using RiskMeasure = double (*)(std::span<const double>, double);

Weights inverse_risk(const ReturnsMatrix& returns, double alpha, RiskMeasure measure) {
  if (!is_valid(returns)) return {};
  if (returns.front().size() == 1) return {1.0};
  // A NaN alpha passes the clamp and gives the smallest tail.
  if (alpha < kMinAlpha) alpha = kMinAlpha;
  if (alpha > kMaxAlpha) alpha = kMaxAlpha;
  const std::vector<std::vector<double>> cols = columns(returns);
  std::vector<double> risks(cols.size());
  for (std::size_t j = 0; j < cols.size(); ++j) risks[j] = std::fmax(measure(cols[j], alpha), kMinRisk);
  return normalize_long_only(inverse_risk_weights(risks));
}

}  // namespace

double asset_cvar(std::span<const double> returns, double alpha) {
  if (returns.empty()) return std::numeric_limits<double>::quiet_NaN();  // no observations, no mean
  std::vector<double> losses(returns.size());
  for (std::size_t t = 0; t < returns.size(); ++t) losses[t] = std::fmax(-returns[t], 0.0);
  return mean_of_largest(losses, tail_size(alpha, returns.size()));
}

double asset_cdar(std::span<const double> returns, double alpha) {
  if (returns.empty()) return std::numeric_limits<double>::quiet_NaN();  // no observations, no mean
  std::vector<double> drawdowns(returns.size());
  double wealth = 1.0;
  double peak = 1.0;
  for (std::size_t t = 0; t < returns.size(); ++t) {
    wealth *= std::fmax(1.0 + returns[t], kMinGrowth);
    peak = std::fmax(peak, wealth);
    drawdowns[t] = std::fmax((peak - wealth) / peak, 0.0);
  }
  return mean_of_largest(drawdowns, tail_size(alpha, returns.size()));
}

Weights inverse_cvar_weights(const ReturnsMatrix& returns, double alpha) {
  return inverse_risk(returns, alpha, asset_cvar);
}

Weights inverse_cdar_weights(const ReturnsMatrix& returns, double alpha) {
  return inverse_risk(returns, alpha, asset_cdar);
}

}  // namespace tessarin::optimize
