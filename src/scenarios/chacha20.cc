/*
 * Implements the ChaCha20 block function and a generator on top of it: the constructor turns a
 * 64-bit seed into a key and a starting input state, and refill computes kBlocksPerRefill
 * consecutive blocks at once in lane vectors, writes them to buffer_ and resets index_. Each
 * buffered block equals chacha20_block of input_ with words 12 and 13 set to that block's counter.
 */
#include "scenarios/chacha20.h"

#include "splitmix.h"

namespace tessarin::scenarios {
namespace {

// "expand 32-byte k" as four little-endian words.
constexpr uint32_t kSigma[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
constexpr int kDoubleRounds = 10;

// Meaningful for n from 1 to 31; every call here passes 16, 12, 8 or 7.
constexpr uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

ChaChaState chacha20_state(const std::array<uint32_t, 8>& key, uint32_t counter,
                           const std::array<uint32_t, 3>& nonce) {
  // Layout: words 0 to 3 constants, 4 to 11 key, 12 block counter, 13 to 15 nonce.
  ChaChaState s{};
  for (int i = 0; i < 4; ++i) s[i] = kSigma[i];
  for (int i = 0; i < 8; ++i) s[4 + i] = key[i];
  s[12] = counter;
  for (int i = 0; i < 3; ++i) s[13 + i] = nonce[i];
  return s;
}

void chacha20_quarter_round(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) {
  a += b;
  d = rotl(d ^ a, 16);
  c += d;
  b = rotl(b ^ c, 12);
  a += b;
  d = rotl(d ^ a, 8);
  c += d;
  b = rotl(b ^ c, 7);
}

ChaChaState chacha20_block(const ChaChaState& input) {
  ChaChaState x = input;
  // Each pass is four column quarter rounds then four diagonal ones, so ten passes make twenty
  // rounds.
  for (int r = 0; r < kDoubleRounds; ++r) {
    chacha20_quarter_round(x[0], x[4], x[8], x[12]);
    chacha20_quarter_round(x[1], x[5], x[9], x[13]);
    chacha20_quarter_round(x[2], x[6], x[10], x[14]);
    chacha20_quarter_round(x[3], x[7], x[11], x[15]);
    chacha20_quarter_round(x[0], x[5], x[10], x[15]);
    chacha20_quarter_round(x[1], x[6], x[11], x[12]);
    chacha20_quarter_round(x[2], x[7], x[8], x[13]);
    chacha20_quarter_round(x[3], x[4], x[9], x[14]);
  }
  // Adding the input back keeps the output from being a permutation of the input that could be run
  // backwards.
  for (size_t i = 0; i < 16; ++i) x[i] += input[i];
  return x;
}

ChaCha20Rng::ChaCha20Rng(uint64_t seed) {
  std::array<uint32_t, 8> key{};
  uint64_t state = seed;
  for (size_t i = 0; i < 4; ++i) {
    // Four successive draws from the seed fill the eight key words, the low half of each draw
    // first.
    const uint64_t word = splitmix64_next(state);
    key[2 * i] = static_cast<uint32_t>(word);
    key[2 * i + 1] = static_cast<uint32_t>(word >> 32);
  }
  // Counter and nonce start at zero; refill writes the counter itself from block_counter_.
  input_ = chacha20_state(key, 0, {0, 0, 0});
}

// The refill runs its blocks side by side: word w of all of them is one
// vector, so every step of the rounds is a single SIMD instruction over the
// blocks (GCC and Clang vector extensions; integer arithmetic, so the words are
// those of chacha20_block on every target, SIMD or not).
namespace {

using Lanes = uint32_t __attribute__((vector_size(4 * ChaCha20Rng::kBlocksPerRefill)));

inline Lanes rotl_lanes(Lanes x, int n) { return (x << n) | (x >> (32 - n)); }

inline void quarter_lanes(Lanes& a, Lanes& b, Lanes& c, Lanes& d) {
  a += b;
  d = rotl_lanes(d ^ a, 16);
  c += d;
  b = rotl_lanes(b ^ c, 12);
  a += b;
  d = rotl_lanes(d ^ a, 8);
  c += d;
  b = rotl_lanes(b ^ c, 7);
}

}  // namespace

void ChaCha20Rng::refill() {
  Lanes in[16];
  for (size_t w = 0; w < 16; ++w) {
    for (size_t b = 0; b < kBlocksPerRefill; ++b) in[w][b] = input_[w];
  }
  for (size_t b = 0; b < kBlocksPerRefill; ++b) {
    // The counter is 64-bit: its low half goes in word 12 and its high half in word 13, over the
    // nonce word there.
    const uint64_t counter = block_counter_ + b;
    in[12][b] = static_cast<uint32_t>(counter);
    in[13][b] = static_cast<uint32_t>(counter >> 32);
  }
  block_counter_ += kBlocksPerRefill;
  Lanes x[16];
  for (size_t w = 0; w < 16; ++w) x[w] = in[w];
  for (int r = 0; r < kDoubleRounds; ++r) {
    quarter_lanes(x[0], x[4], x[8], x[12]);
    quarter_lanes(x[1], x[5], x[9], x[13]);
    quarter_lanes(x[2], x[6], x[10], x[14]);
    quarter_lanes(x[3], x[7], x[11], x[15]);
    quarter_lanes(x[0], x[5], x[10], x[15]);
    quarter_lanes(x[1], x[6], x[11], x[12]);
    quarter_lanes(x[2], x[7], x[8], x[13]);
    quarter_lanes(x[3], x[4], x[9], x[14]);
  }
  for (size_t w = 0; w < 16; ++w) x[w] += in[w];
  for (size_t b = 0; b < kBlocksPerRefill; ++b) {
    // Transposes the lanes back so block b fills buffer_[16b, 16b + 16), blocks in counter order.
    for (size_t w = 0; w < 16; ++w) buffer_[16 * b + w] = x[w][b];
  }
  index_ = 0;
}

}  // namespace tessarin::scenarios
