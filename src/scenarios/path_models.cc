/*
 * Implements the two price models and their batch forms. Each batch allocates its output once
 * through price_buffer, then fill_prices runs a per-index lambda. Below kParallelPathThreshold it
 * runs serially; from there on it runs as blocks of kPathBlock on parallel_for. Every price reads
 * only its own inputs and writes only its own slot, so blocks share no mutable state and their
 * scheduling cannot change the output.
 */
#include "scenarios/path_models.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "invariant.h"
#include "parallel/worker_pool.h"

namespace tessarin::scenarios {
namespace {

// Runs price(i) into out[i] for every path, in blocks on the pool when large.
template <class F>
void fill_prices(std::vector<double>& out, size_t threads, const F& price) {
  const size_t n = out.size();
  if (n < kParallelPathThreshold) {
    for (size_t i = 0; i < n; ++i) out[i] = price(i);
    return;
  }
  // Ceiling division: 50000 paths give 7 blocks, and the last covers indices 49152 to 49999.
  const size_t blocks = (n + kPathBlock - 1) / kPathBlock;
  parallel_for(
      blocks,
      [&](size_t block) {
        const size_t end = std::min(n, (block + 1) * kPathBlock);
        for (size_t i = block * kPathBlock; i < end; ++i) out[i] = price(i);
      },
      threads);
}

double clamp_multiple(double k) {
  // NaN fails both comparisons and is returned unchanged.
  if (k < kMultipleFloor) return kMultipleFloor;
  if (k > kMultipleCap) return kMultipleCap;
  return k;
}

}  // namespace

std::vector<double> price_buffer(size_t n) {
  std::vector<double> out;
  // Checked before resize, so an oversized count throws bad_alloc rather than the length_error
  // that resize would raise.
  if (n > out.max_size()) throw std::bad_alloc();
  out.resize(n);
  return out;
}

double simple_gbm_price(const GbmParams& p, double z) {
  // The grouping as written fixes the rounding order; μ 0.08, σ 0.2 and T 1 give a drift of 0.08 +
  // 0.2 × (-0.1) = 0.06.
  const double drift = p.horizon * (p.expected_annual_return + p.annual_vol * (p.annual_vol * -0.5));
  const double shock = std::sqrt(p.horizon) * p.annual_vol * z;
  return p.current_price * std::exp(drift + shock);
}

double advanced_price(double current_price, double horizon, const DriverDraw& d) {
  // A multiple of 25 gives 0.6 × 0.25 = 0.15; a multiple of 40 is clamped to 28 and gives 0.24.
  const double valuation = 0.6 * (clamp_multiple(d.multiple) / 20.0 - 1.0);
  const double growth = ((0.8 * d.growth + 2.0 * d.margin) + valuation) + (d.macro - std::fabs(d.bear));
  return current_price * std::exp(horizon * growth);
}

std::vector<double> simple_gbm_from_z(std::span<const double> z, const GbmParams& params, size_t threads) {
  std::vector<double> out = price_buffer(z.size());
  fill_prices(out, threads, [&](size_t i) { return simple_gbm_price(params, z[i]); });
  return out;
}

std::vector<double> advanced_from_driver_batches(const DriverBatches& d, double current_price, double horizon,
                                                 size_t threads) {
  const size_t n = d.growth.size();
  check_invariant(d.margin.size() == n && d.multiple.size() == n && d.macro.size() == n && d.bear.size() == n,
                  "advanced_from_driver_batches: driver batches of different lengths");
  std::vector<double> out = price_buffer(n);
  fill_prices(out, threads, [&](size_t i) {
    return advanced_price(current_price, horizon,
                          {d.growth[i], d.margin[i], d.multiple[i], d.macro[i], d.bear[i]});
  });
  return out;
}

}  // namespace tessarin::scenarios
