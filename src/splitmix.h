// SplitMix64: the 64-bit mixing generator that turns one seed into a stream of
// well-spread words. The Monte Carlo source keys ChaCha20 with it; the tests
// and benchmarks draw their seeded data from it.
#ifndef TESSARIN_SPLITMIX_H_
#define TESSARIN_SPLITMIX_H_

#include <cstdint>

namespace tessarin {

// Advances `state` and returns the next output word.
constexpr uint64_t splitmix64_next(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace tessarin

#endif  // TESSARIN_SPLITMIX_H_
