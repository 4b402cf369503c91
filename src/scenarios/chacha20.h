// ChaCha20 (RFC 8439) as the seedable random source of the Monte Carlo
// valuation: the block function, and a keystream generator seeded from one
// 64-bit integer.
//
// Seeding: the 256-bit key is four outputs of SplitMix64 started at the seed,
// each written as two little-endian 32-bit key words (low half first). The
// block counter is 64 bits wide (state words 12 and 13, low word first) and
// starts at 0; words 14 and 15 (the stream id) are 0. So one seed names one
// stream of 2^64 blocks, the same on every platform: the generator uses only
// 32-bit integer arithmetic.
//
// Draw order: the keystream is read as 32-bit words in state order, block after
// block; next_u64() joins two consecutive words, the first as the low half.
//
// Thread-safety: a generator is a plain value; use one per thread.
#ifndef TESSARIN_SCENARIOS_CHACHA20_H_
#define TESSARIN_SCENARIOS_CHACHA20_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessarin::scenarios {

using ChaChaState = std::array<uint32_t, 16>;

// The RFC 8439 input state: constants, key, 32-bit block counter, 96-bit nonce.
ChaChaState chacha20_state(const std::array<uint32_t, 8>& key, uint32_t counter,
                           const std::array<uint32_t, 3>& nonce);

// One quarter round on four state words (RFC 8439 section 2.1).
void chacha20_quarter_round(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d);

// The block function: 20 rounds, then the input added word by word.
ChaChaState chacha20_block(const ChaChaState& input);

class ChaCha20Rng {
 public:
  explicit ChaCha20Rng(uint64_t seed);

  uint32_t next_u32() {
    if (index_ == kBufferWords) refill();
    return buffer_[index_++];
  }
  uint64_t next_u64() {
    if (index_ + 2 > kBufferWords) {  // the rare word pair that straddles two refills
      const uint64_t low = next_u32();
      return low | (uint64_t{next_u32()} << 32);
    }
    const uint64_t low = buffer_[index_];
    const uint64_t high = buffer_[index_ + 1];
    index_ += 2;
    return low | (high << 32);
  }
  // A double uniform on [0, 1): the top 53 bits of next_u64() times 2^-53.
  double next_unit() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }

  // Blocks computed per refill, side by side in SIMD lanes (4 x 32 bits: SSE2,
  // the x86-64 baseline).
  static constexpr size_t kBlocksPerRefill = 4;
  static constexpr size_t kBufferWords = 16 * kBlocksPerRefill;

 private:
  void refill();

  ChaChaState input_{};
  uint64_t block_counter_ = 0;
  std::array<uint32_t, kBufferWords> buffer_{};
  size_t index_ = kBufferWords;
};

}  // namespace tessarin::scenarios

#endif  // TESSARIN_SCENARIOS_CHACHA20_H_
