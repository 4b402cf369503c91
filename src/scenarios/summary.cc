#include "scenarios/summary.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace tessarin::scenarios {
namespace {

// Moves the NaN values of `v` to its end; returns how many are not NaN.
size_t partition_nan_last(std::vector<double>& v) {
  return static_cast<size_t>(std::partition(v.begin(), v.end(), [](double x) { return !std::isnan(x); }) -
                             v.begin());
}

// Order statistics of a vector whose NaN values sit after its first `numbers`
// entries, found by selection: each query leaves the vector partitioned at the
// index it asks for, so later queries on either side only search their part.
class OrderStatistics {
 public:
  explicit OrderStatistics(std::vector<double> values) : v_(std::move(values)) {
    numbers_ = partition_nan_last(v_);
  }

  // The i-th smallest value (NaN after every number), searching only [lo, hi).
  // REQUIRES: i in [lo, hi), and [lo, hi) holds exactly the order statistics
  // lo..hi-1 (as after an earlier query at lo - 1 or hi over a wider range).
  double at(size_t i, size_t lo, size_t hi) {
    if (i >= numbers_) return v_[i];
    hi = std::min(hi, numbers_);
    std::nth_element(v_.begin() + static_cast<std::ptrdiff_t>(lo), v_.begin() + static_cast<std::ptrdiff_t>(i),
                     v_.begin() + static_cast<std::ptrdiff_t>(hi));
    return v_[i];
  }
  // The smallest and largest values of [lo, hi), statistics lo and hi - 1 when
  // [lo, hi) holds exactly statistics lo..hi-1. REQUIRES: lo < hi.
  double min_of(size_t lo, size_t hi) const {
    if (lo >= numbers_) return v_[lo];
    return *std::min_element(v_.begin() + static_cast<std::ptrdiff_t>(lo),
                             v_.begin() + static_cast<std::ptrdiff_t>(std::min(hi, numbers_)));
  }
  double max_of(size_t lo, size_t hi) const {
    if (hi > numbers_) return v_[hi - 1];  // a NaN
    return *std::max_element(v_.begin() + static_cast<std::ptrdiff_t>(lo),
                             v_.begin() + static_cast<std::ptrdiff_t>(hi));
  }
  size_t size() const { return v_.size(); }

 private:
  std::vector<double> v_;
  size_t numbers_ = 0;
};

size_t count_above(std::span<const double> values, double level) {
  size_t count = 0;
  for (double v : values) count += v > level ? 1 : 0;
  return count;
}

// R((share × 100) × 10) / 10: a percentage with one decimal.
double percent_one_decimal(double share) { return std::round((share * 100.0) * 10.0) / 10.0; }

struct Quantiles {
  double median;
  double p10;
  double p90;
};

// The median first, which leaves the statistics below and above the middle
// in two disjoint parts; each percentile then searches only the part holding
// the order statistics around (n - 1) f. REQUIRES: at least one value.
Quantiles quantiles(OrderStatistics& s) {
  const size_t n = s.size();
  const size_t mid = n / 2;
  const double middle = s.at(mid, 0, n);
  // [0, mid) holds the statistics below the middle, [mid + 1, n) those above.
  const auto statistic = [&](size_t k) {
    if (k == mid) return middle;
    return k < mid ? s.at(k, 0, mid) : s.at(k, mid + 1, n);
  };
  // The (k + 1)-th statistic right after statistic(k) has partitioned its part at k.
  const auto next_statistic = [&](size_t k) {
    if (k + 1 == mid) return middle;
    return k + 1 < mid ? s.min_of(k + 1, mid) : s.min_of(k + 1, n);
  };
  const auto percentile = [&](double f) {
    const double u = static_cast<double>(n - 1) * f;
    const double floor_u = std::floor(u);
    const size_t i = static_cast<size_t>(floor_u);
    const double low = statistic(i);
    if (i + 1 >= n) return low;
    const double high = next_statistic(i);
    return low + (u - floor_u) * (high - low);
  };
  Quantiles q{};
  q.median = n % 2 == 1 ? middle : (s.max_of(0, mid) + middle) * 0.5;
  q.p10 = percentile(0.1);
  q.p90 = percentile(0.9);
  return q;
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
  OrderStatistics order(std::vector<double>(prices.begin(), prices.end()));
  const Quantiles q = quantiles(order);
  out.median_price = q.median;
  out.mean_minus_median = out.mean_price - out.median_price;
  out.p10 = q.p10;
  out.p90 = q.p90;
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
  OrderStatistics order(std::vector<double>(values.begin(), values.end()));
  const double index = std::floor(q * static_cast<double>(n - 1));
  size_t i = 0;
  // NaN fails both comparisons and stays at 0.
  if (index >= static_cast<double>(n - 1)) {
    i = n - 1;
  } else if (index > 0.0) {
    i = static_cast<size_t>(index);
  }
  return order.at(i, 0, n);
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
