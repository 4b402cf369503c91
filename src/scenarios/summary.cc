#include "scenarios/summary.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace tessarin::scenarios {
namespace {

// Below this many values plain selection is as quick as the bucket passes.
constexpr size_t kBucketThreshold = 4096;
// Buckets of the value range: a million prices put some 15 in each.
constexpr size_t kBuckets = size_t{1} << 16;

// The values at `ranks` of the ascending order (NaN after every number; a rank
// at or past the numbers reads NaN), by nth_element over the numbers. The
// fallback for small or degenerate inputs.
std::vector<double> select_plainly(std::span<const double> values, std::span<const size_t> ranks) {
  std::vector<double> v(values.begin(), values.end());
  const auto numbers_end = std::partition(v.begin(), v.end(), [](double x) { return !std::isnan(x); });
  const size_t numbers = static_cast<size_t>(numbers_end - v.begin());
  std::vector<double> out;
  for (size_t r : ranks) {
    if (r >= numbers) {
      out.push_back(std::numeric_limits<double>::quiet_NaN());
      continue;
    }
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(r), numbers_end);
    out.push_back(v[r]);
  }
  return out;
}

// The same by bucketing: x -> floor((x - min) × kBuckets / (max - min)) never
// decreases as x grows (IEEE rounding is monotone), so the buckets hold the
// ascending order in slices; one pass counts them, one gathers the few buckets
// holding the wanted ranks, and selection runs only inside those.
// REQUIRES: fewer than 255 ranks (the summary asks for six).
std::vector<double> order_statistics(std::span<const double> values, std::span<const size_t> ranks) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  size_t numbers = 0;
  for (double x : values) {
    if (std::isnan(x)) continue;
    ++numbers;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  const double scale = static_cast<double>(kBuckets) / (hi - lo);
  if (values.size() < kBucketThreshold || !std::isfinite(scale) || !(scale > 0.0)) {
    return select_plainly(values, ranks);
  }
  // Each number's bucket, kept for the gathering pass; NaN gets kNoBucket.
  constexpr uint32_t kNoBucket = kBuckets;
  std::vector<uint32_t> bucket(values.size());
  std::vector<size_t> start(kBuckets + 1, 0);
  for (size_t i = 0; i < values.size(); ++i) {
    const double x = values[i];
    const uint32_t b = std::isnan(x) ? kNoBucket
                                     : static_cast<uint32_t>(std::min(
                                           static_cast<size_t>((x - lo) * scale), kBuckets - 1));
    bucket[i] = b;
    if (b != kNoBucket) ++start[b + 1];
  }
  for (size_t b = 0; b < kBuckets; ++b) start[b + 1] += start[b];
  const auto bucket_of_rank = [&](size_t r) {
    return static_cast<size_t>(std::upper_bound(start.begin(), start.begin() + kBuckets, r) - start.begin()) - 1;
  };
  // The buckets holding a wanted rank, each gathered once into its own slot.
  constexpr uint8_t kUnwanted = 0xff;
  std::vector<uint8_t> slot_of(kBuckets + 1, kUnwanted);
  std::vector<std::vector<double>> gathered;
  for (size_t r : ranks) {
    if (r >= numbers) continue;
    const size_t b = bucket_of_rank(r);
    if (slot_of[b] != kUnwanted) continue;
    slot_of[b] = static_cast<uint8_t>(gathered.size());
    gathered.emplace_back().reserve(start[b + 1] - start[b]);
  }
  for (size_t i = 0; i < values.size(); ++i) {
    const uint8_t slot = slot_of[bucket[i]];
    if (slot != kUnwanted) gathered[slot].push_back(values[i]);
  }
  std::vector<double> out;
  for (size_t r : ranks) {
    if (r >= numbers) {
      out.push_back(std::numeric_limits<double>::quiet_NaN());
      continue;
    }
    const size_t b = bucket_of_rank(r);
    std::vector<double>& slice = gathered[slot_of[b]];
    const auto nth = slice.begin() + static_cast<std::ptrdiff_t>(r - start[b]);
    std::nth_element(slice.begin(), nth, slice.end());
    out.push_back(*nth);
  }
  return out;
}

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

// The median and the 10th and 90th percentiles, interpolating between the
// order statistics around (n - 1) f. REQUIRES: at least one value.
Quantiles quantiles(std::span<const double> values) {
  const size_t n = values.size();
  const double u10 = static_cast<double>(n - 1) * 0.1;
  const double u90 = static_cast<double>(n - 1) * 0.9;
  const size_t i10 = static_cast<size_t>(std::floor(u10));
  const size_t i90 = static_cast<size_t>(std::floor(u90));
  const size_t mid = n / 2;
  // Ranks past the end are never read; clamping keeps them valid.
  const auto clamp = [n](size_t r) { return std::min(r, n - 1); };
  const size_t ranks[] = {mid, mid == 0 ? 0 : mid - 1, i10, clamp(i10 + 1), i90, clamp(i90 + 1)};
  const std::vector<double> s = order_statistics(values, ranks);
  const auto percentile = [&](double u, size_t i, double low, double high) {
    return i + 1 < n ? low + (u - std::floor(u)) * (high - low) : low;
  };
  Quantiles q{};
  q.median = n % 2 == 1 ? s[0] : (s[1] + s[0]) * 0.5;
  q.p10 = percentile(u10, i10, s[2], s[3]);
  q.p90 = percentile(u90, i90, s[4], s[5]);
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
  // One pass for the sum (in path order) and the three threshold counts.
  const double hurdle = current_price * (1.0 + hurdle_rate);
  double sum = 0.0;
  size_t above_hurdle = 0;
  size_t above_bull = 0;
  size_t above_bear = 0;
  for (double p : prices) {
    sum += p;
    above_hurdle += p > hurdle ? 1 : 0;
    above_bull += p > bull_price ? 1 : 0;
    above_bear += p > bear_price ? 1 : 0;
  }
  out.mean_price = sum / count;
  const Quantiles q = quantiles(prices);
  out.median_price = q.median;
  out.mean_minus_median = out.mean_price - out.median_price;
  out.p10 = q.p10;
  out.p90 = q.p90;
  out.pct_above_hurdle = percent_one_decimal(static_cast<double>(above_hurdle) / count);
  out.pct_above_bull = percent_one_decimal(static_cast<double>(above_bull) / count);
  out.pct_below_bear = percent_one_decimal(1.0 - static_cast<double>(above_bear) / count);
  const double growth = std::pow(out.median_price / current_price, 1.0 / horizon) - 1.0;
  out.implied_median_annual_return = std::round(growth * 10000.0) / 10000.0;
  return out;
}

double quantile_nearest_rank(std::span<const double> values, double q) {
  const size_t n = values.size();
  if (n == 0) return 0.0;
  const double index = std::floor(q * static_cast<double>(n - 1));
  size_t i = 0;
  // NaN fails both comparisons and stays at 0.
  if (index >= static_cast<double>(n - 1)) {
    i = n - 1;
  } else if (index > 0.0) {
    i = static_cast<size_t>(index);
  }
  const size_t rank[] = {i};
  return order_statistics(values, rank)[0];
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
