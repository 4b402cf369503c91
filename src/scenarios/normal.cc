/*
 * The slow path of the ziggurat sampler handles attempts that miss a layer's core: it draws from
 * the tail or tests the wedge, and retries with fresh words until a value is accepted.
 */
#include "scenarios/normal.h"

#include <cmath>
#include <cstdint>

namespace tessarin::scenarios {
namespace {

double with_sign(double x, bool negative) { return negative ? -x : x; }

// A draw from the tail x > R, by Marsaglia's exponential rejection.
double tail(ChaCha20Rng& rng) {
  for (;;) {
    // Since u < 1, 1 - u lies in (0, 1], so log never sees zero; a and b are exponential draws.
    const double a = -std::log(1.0 - rng.next_unit()) / kZigguratTailStart;
    const double b = -std::log(1.0 - rng.next_unit());
    if (b + b >= a * a) return kZigguratTailStart + a;
  }
}

}  // namespace

double StandardNormal::outside_core(ChaCha20Rng& rng, uint64_t word, double x) {
  for (;;) {
    const size_t layer = static_cast<size_t>(word & kLayerMask);
    const bool negative = ((word >> kSignBit) & 1) != 0;
    if (!(x < kZigguratX[layer + 1])) {
      if (layer == 0) return with_sign(tail(rng), negative);
      const double y = kZigguratF[layer] + rng.next_unit() * (kZigguratF[layer + 1] - kZigguratF[layer]);
      if (y < std::exp(-0.5 * x * x)) return with_sign(x, negative);
    } else {
      return with_sign(x, negative);
    }
    // A rejected wedge point starts a new attempt, rebuilding x from a fresh word exactly as
    // operator() does.
    word = rng.next_u64();
    x = static_cast<double>(word >> 11) * 0x1.0p-53 * kZigguratX[static_cast<size_t>(word & kLayerMask)];
  }
}

}  // namespace tessarin::scenarios
