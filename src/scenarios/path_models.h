// The two price models of the Monte Carlo valuation, as functions of one path's
// random draws, and their element-wise application to batches of draws.
//
//   Simple GBM:            S0 exp(T (μ + σ (σ × -0.5)) + √T σ z)
//   Advanced Multi-Driver: S0 exp(T (((0.8 g + 2 m) + 0.6 (k'/20 - 1)) + (x - |b|)))
//                          with k' = k clamped to [16, 28] (NaN stays NaN)
//
// The batch functions allocate the output once; from kParallelPathThreshold
// paths on they run on the worker pool in fixed blocks of kPathBlock paths.
// Each price depends only on its own index, so the output is the same bit for
// bit whatever the thread count.
#ifndef TESSARIN_SCENARIOS_PATH_MODELS_H_
#define TESSARIN_SCENARIOS_PATH_MODELS_H_

#include <cstddef>
#include <span>
#include <vector>

namespace tessarin::scenarios {

// Below this many paths the pool's start-up and hand-off cost more than the work.
inline constexpr size_t kParallelPathThreshold = 50000;
// Paths per pool task: large enough to amortise a task, small enough to balance.
inline constexpr size_t kPathBlock = 8192;

// The multiple clamp of the advanced model: the valuation term lies in [-0.12, 0.24].
inline constexpr double kMultipleFloor = 16.0;
inline constexpr double kMultipleCap = 28.0;

struct GbmParams {
  double current_price;
  double horizon;
  double expected_annual_return;
  double annual_vol;
};

double simple_gbm_price(const GbmParams& params, double z);

// One path's five driver draws: growth, margin, multiple, macro, bear penalty.
struct DriverDraw {
  double growth;
  double margin;
  double multiple;
  double macro;
  double bear;
};

double advanced_price(double current_price, double horizon, const DriverDraw& d);

// Spans of one draw per path, one per driver.
struct DriverBatches {
  std::span<const double> growth;
  std::span<const double> margin;
  std::span<const double> multiple;
  std::span<const double> macro;
  std::span<const double> bear;
};

// simple_gbm_price of each z, in order. `threads` is the pool's thread count
// (0: the default); it never changes the result.
std::vector<double> simple_gbm_from_z(std::span<const double> z, const GbmParams& params,
                                      size_t threads = 0);

// advanced_price of each path, in order. REQUIRES: the five spans have one length.
std::vector<double> advanced_from_driver_batches(const DriverBatches& draws, double current_price,
                                                 double horizon, size_t threads = 0);

// A vector of n doubles; throws std::bad_alloc (not std::length_error) when n
// exceeds what a vector can hold, so a huge path count reads as out of memory.
std::vector<double> price_buffer(size_t n);

}  // namespace tessarin::scenarios

#endif  // TESSARIN_SCENARIOS_PATH_MODELS_H_
