// The standard-normal sampler of the Monte Carlo valuation: a 256-layer
// ziggurat (Marsaglia and Tsang) over a ChaCha20 stream, with its tables
// written out as constants (ziggurat_tables.h) and every operation in a fixed
// order.
//
// Each attempt reads one 64-bit word w: layer i = w & 0xff, the sign from bit 8,
// and U = (w >> 11) × 2^-53. With x = U × X[i]:
//   1. x < X[i + 1]: the point lies inside the layer's core; return ±x
//      (about 99% of draws: one word, one multiply, one compare).
//   2. layer 0, the tail beyond R: read pairs of uniforms u1, u2 (in that order)
//      until b + b >= a × a with a = -ln(1 - u1) / R, b = -ln(1 - u2); return ±(R + a).
//   3. otherwise the wedge: read one uniform u; accept ±x when
//      F[i] + u × (F[i + 1] - F[i]) < exp(-x²/2), else start a new attempt.
//
// Determinism: the tables are exact constants, and step 1 uses only exact or
// correctly rounded IEEE operations, identical on every platform. Steps 2 and 3
// (about 1% of draws) call the C library's exp and log, whose last bit may
// differ between implementations; the same library always gives the same
// stream. No std::normal_distribution, whose algorithm differs between
// standard libraries.
#ifndef TESSARIN_SCENARIOS_NORMAL_H_
#define TESSARIN_SCENARIOS_NORMAL_H_

#include <cstddef>
#include <cstdint>

#include "scenarios/chacha20.h"
#include "scenarios/ziggurat_tables.h"

namespace tessarin::scenarios {

class StandardNormal {
 public:
  // Step 1 is inline: it is nearly every draw, and a call would cost as much.
  double operator()(ChaCha20Rng& rng) const {
    const uint64_t word = rng.next_u64();
    const size_t layer = static_cast<size_t>(word & kLayerMask);
    const double x = static_cast<double>(word >> 11) * 0x1.0p-53 * kZigguratX[layer];
    if (x < kZigguratX[layer + 1]) return ((word >> kSignBit) & 1) != 0 ? -x : x;
    return outside_core(rng, word, x);
  }

 private:
  static constexpr uint64_t kLayerMask = kZigguratLayers - 1;
  static constexpr int kSignBit = 8;

  // Steps 2 and 3 for the attempt `word` (whose magnitude is x), then new
  // attempts until one is accepted.
  static double outside_core(ChaCha20Rng& rng, uint64_t word, double x);
};

// Draws of N(mean, sd) formed as mean + sd × standard normal.
class NormalDraws {
 public:
  NormalDraws(double mean, double sd) : mean_(mean), sd_(sd) {}
  double operator()(ChaCha20Rng& rng, const StandardNormal& z) const { return mean_ + sd_ * z(rng); }

 private:
  double mean_;
  double sd_;
};

}  // namespace tessarin::scenarios

#endif  // TESSARIN_SCENARIOS_NORMAL_H_
