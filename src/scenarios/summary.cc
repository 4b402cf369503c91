#include "scenarios/summary.h"

#include <algorithm>
#include <cmath>

namespace tessarin::scenarios {
namespace {

// A strict weak order: numbers ascending, NaN after all of them.
bool ascending_nan_last(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

size_t count_above(std::span<const double> values, double level) {
  size_t count = 0;
  for (double v : values) count += v > level ? 1 : 0;
  return count;
}

// R((share × 100) × 10) / 10: a percentage with one decimal.
double percent_one_decimal(double share) { return std::round((share * 100.0) * 10.0) / 10.0; }

double median_of_sorted(const std::vector<double>& s) {
  const size_t n = s.size();
  if (n % 2 == 1) return s[n / 2];
  return (s[n / 2 - 1] + s[n / 2]) * 0.5;
}

// Linear interpolation between the two order statistics around (n - 1) f.
double percentile_of_sorted(const std::vector<double>& s, double f) {
  const size_t n = s.size();
  const double u = static_cast<double>(n - 1) * f;
  const double floor_u = std::floor(u);
  const size_t i = static_cast<size_t>(floor_u);
  if (i + 1 < n) return s[i] + (u - floor_u) * (s[i + 1] - s[i]);
  return s[n - 1];
}

}  // namespace

McSummary build_summary(std::span<const double> prices, int64_t n_paths, double horizon, double current_price,
                        double hurdle_rate, double bull_price, double bear_price) {
  McSummary out;
  out.n_paths = static_cast<double>(n_paths);
  out.horizon_years = horizon;
  out.current_price = current_price;
  out.hurdle_rate = hurdle_rate;
  const size_t n = prices.size();
  if (n == 0) {
    out.pct_below_bear = 100.0;
    out.implied_median_annual_return = -1.0;
    return out;
  }
  const double count = static_cast<double>(n);
  double sum = 0.0;
  for (double p : prices) sum += p;
  out.mean_price = sum / count;
  std::vector<double> sorted(prices.begin(), prices.end());
  std::sort(sorted.begin(), sorted.end(), ascending_nan_last);
  out.median_price = median_of_sorted(sorted);
  out.mean_minus_median = out.mean_price - out.median_price;
  out.p10 = percentile_of_sorted(sorted, 0.1);
  out.p90 = percentile_of_sorted(sorted, 0.9);
  const double hurdle = current_price * (1.0 + hurdle_rate);
  out.pct_above_hurdle = percent_one_decimal(static_cast<double>(count_above(prices, hurdle)) / count);
  out.pct_above_bull = percent_one_decimal(static_cast<double>(count_above(prices, bull_price)) / count);
  out.pct_below_bear = percent_one_decimal(1.0 - static_cast<double>(count_above(prices, bear_price)) / count);
  const double growth = std::pow(out.median_price / current_price, 1.0 / horizon) - 1.0;
  out.implied_median_annual_return = std::round(growth * 10000.0) / 10000.0;
  return out;
}

double quantile_nearest_rank(std::span<const double> values, double q) {
  const size_t n = values.size();
  if (n == 0) return 0.0;
  std::vector<double> sorted(values.begin(), values.end());
  std::stable_sort(sorted.begin(), sorted.end(), ascending_nan_last);
  const double index = std::floor(q * static_cast<double>(n - 1));
  size_t i = 0;
  // NaN fails both comparisons and stays at 0.
  if (index >= static_cast<double>(n - 1)) {
    i = n - 1;
  } else if (index > 0.0) {
    i = static_cast<size_t>(index);
  }
  return sorted[i];
}

double prob_above(std::span<const double> values, double level) {
  if (values.empty()) return 0.0;
  return static_cast<double>(count_above(values, level)) / static_cast<double>(values.size());
}

std::vector<double> as_log_returns(std::span<const double> prices, double current_price) {
  std::vector<double> out(prices.size(), 0.0);
  if (current_price <= 0.0) return out;
  for (size_t i = 0; i < prices.size(); ++i) out[i] = std::log(prices[i] / current_price);
  return out;
}

}  // namespace tessarin::scenarios
