// Synthetic OHLCV bars for the C++ tests and benchmarks: a seeded random walk
// of closes with a range around each close and a volume, drawn from SplitMix64
// so that a printed seed gives the same bars on every platform. testing/bars.py
// is the same recipe for the Python tests and benchmarks (NumPy's generator, so
// not the same numbers).
#ifndef TESSARIN_TESTING_BARS_H_
#define TESSARIN_TESTING_BARS_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "splitmix64.h"

namespace tessarin::testing_support {

// high >= close >= low on every bar; volume is empty when it was not drawn.
struct OhlcvBars {
  std::vector<double> high, low, close, volume;
};

// Whether each bar draws a volume. Without, every bar takes one draw fewer, so
// the two kinds of bars from one seed part after the first bar.
enum class BarVolume { kNone, kDrawn };

// `n` bars from `seed`, starting at 100. Each bar draws, in this order: the
// close's step (within 1%), the range (up to 1% of the close), where high and
// low fall in it, and the volume (a whole number in [1000, 100000)).
inline OhlcvBars random_walk_bars(std::size_t n, std::uint64_t seed,
                                  BarVolume volume = BarVolume::kDrawn) {
  SplitMix64 rng{seed};
  OhlcvBars b{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n), {}};
  if (volume == BarVolume::kDrawn) b.volume.resize(n);
  double price = 100.0;
  for (std::size_t i = 0; i < n; ++i) {
    price *= 1.0 + (rng.uniform() - 0.5) * 0.02;
    const double range = price * 0.01 * rng.uniform();
    b.close[i] = price;
    b.high[i] = price + range * rng.uniform();
    b.low[i] = price - range * rng.uniform();
    if (volume == BarVolume::kDrawn) b.volume[i] = std::floor(1000.0 + 99000.0 * rng.uniform());
  }
  return b;
}

}  // namespace tessarin::testing_support

#endif  // TESSARIN_TESTING_BARS_H_
