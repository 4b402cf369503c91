// The Monte Carlo random source and the pool transform: ChaCha20 against the
// RFC 8439 vectors, the generator's seeding and word order, the normal
// sampler, fresh seeds after fork(), and the batch price functions equal to
// their sequential definition bit for bit whatever the thread count. The
// Python tests cover the valuation and its summary end to end.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "scenarios/chacha20.h"
#include "scenarios/normal.h"
#include "scenarios/path_models.h"
#include "scenarios/summary.h"
#include "scenarios/valuation.h"
#include "scenarios/ziggurat_tables.h"
#include "splitmix64.h"

namespace tessarin::scenarios {
namespace {

// The keystream block as the RFC prints it: state words serialized little-endian.
std::array<uint8_t, 64> serialize(const ChaChaState& s) {
  // Byte b of word i lands at 4i + b, low byte first; for example, word 0x03020100 serializes as
  // 00 01 02 03.
  std::array<uint8_t, 64> out{};
  for (size_t i = 0; i < 16; ++i) {
    for (size_t b = 0; b < 4; ++b) out[4 * i + b] = static_cast<uint8_t>(s[i] >> (8 * b));
  }
  return out;
}

TEST(ChaCha20, QuarterRoundVector) {  // RFC 8439 section 2.1.1
  uint32_t a = 0x11111111, b = 0x01020304, c = 0x9b8d6f43, d = 0x01234567;
  chacha20_quarter_round(a, b, c, d);
  EXPECT_EQ(a, 0xea2a92f4u);
  EXPECT_EQ(b, 0xcb1cf8ceu);
  EXPECT_EQ(c, 0x4581472eu);
  EXPECT_EQ(d, 0x5881c4bbu);
}

// One block-function case: eight key words, the block counter word, three nonce words and the 64
// expected serialized bytes.
struct BlockVector {
  const char* name;
  std::array<uint32_t, 8> key;
  uint32_t counter;
  std::array<uint32_t, 3> nonce;
  std::array<uint8_t, 64> keystream;
};

TEST(ChaCha20, BlockFunctionVectors) {
  // The two appendix rows differ only in the counter, so a counter that never reached the state
  // would make both produce the same block and fail one of them.
  const BlockVector vectors[] = {
      {"section 2.3.2",
       {0x03020100, 0x07060504, 0x0b0a0908, 0x0f0e0d0c, 0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c},
       1,
       {0x09000000, 0x4a000000, 0x00000000},
       {0x10, 0xf1, 0xe7, 0xe4, 0xd1, 0x3b, 0x59, 0x15, 0x50, 0x0f, 0xdd, 0x1f, 0xa3, 0x20, 0x71, 0xc4,
        0xc7, 0xd1, 0xf4, 0xc7, 0x33, 0xc0, 0x68, 0x03, 0x04, 0x22, 0xaa, 0x9a, 0xc3, 0xd4, 0x6c, 0x4e,
        0xd2, 0x82, 0x64, 0x46, 0x07, 0x9f, 0xaa, 0x09, 0x14, 0xc2, 0xd7, 0x05, 0xd9, 0x8b, 0x02, 0xa2,
        0xb5, 0x12, 0x9c, 0xd1, 0xde, 0x16, 0x4e, 0xb9, 0xcb, 0xd0, 0x83, 0xe8, 0xa2, 0x50, 0x3c, 0x4e}},
      {"appendix A.1 #1", {}, 0, {},
       {0x76, 0xb8, 0xe0, 0xad, 0xa0, 0xf1, 0x3d, 0x90, 0x40, 0x5d, 0x6a, 0xe5, 0x53, 0x86, 0xbd, 0x28,
        0xbd, 0xd2, 0x19, 0xb8, 0xa0, 0x8d, 0xed, 0x1a, 0xa8, 0x36, 0xef, 0xcc, 0x8b, 0x77, 0x0d, 0xc7,
        0xda, 0x41, 0x59, 0x7c, 0x51, 0x57, 0x48, 0x8d, 0x77, 0x24, 0xe0, 0x3f, 0xb8, 0xd8, 0x4a, 0x37,
        0x6a, 0x43, 0xb8, 0xf4, 0x15, 0x18, 0xa1, 0x1c, 0xc3, 0x87, 0xb6, 0x69, 0xb2, 0xee, 0x65, 0x86}},
      {"appendix A.1 #2", {}, 1, {},
       {0x9f, 0x07, 0xe7, 0xbe, 0x55, 0x51, 0x38, 0x7a, 0x98, 0xba, 0x97, 0x7c, 0x73, 0x2d, 0x08, 0x0d,
        0xcb, 0x0f, 0x29, 0xa0, 0x48, 0xe3, 0x65, 0x69, 0x12, 0xc6, 0x53, 0x3e, 0x32, 0xee, 0x7a, 0xed,
        0x29, 0xb7, 0x21, 0x76, 0x9c, 0xe6, 0x4e, 0x43, 0xd5, 0x71, 0x33, 0xb0, 0x74, 0xd8, 0x39, 0xd5,
        0x31, 0xed, 0x1f, 0x28, 0x51, 0x0a, 0xfb, 0x45, 0xac, 0xe1, 0x0a, 0x1f, 0x4b, 0x79, 0x4d, 0x6f}},
  };
  for (const BlockVector& v : vectors) {
    SCOPED_TRACE(v.name);
    // SCOPED_TRACE names the failing vector; comparing whole arrays reports every differing byte
    // at once.
    EXPECT_EQ(serialize(chacha20_block(chacha20_state(v.key, v.counter, v.nonce))), v.keystream);
  }
}

// The generator's key words from SplitMix64, the 64-bit counter in words 12-13
// and the stream words in state order: its output is the block function's.
ChaChaState seeded_block(uint64_t seed, uint64_t block) {
  // Four SplitMix64 outputs are split low half first into the eight key words.
  std::array<uint32_t, 8> key{};
  uint64_t state = seed;
  for (size_t i = 0; i < 4; ++i) {
    const uint64_t w = splitmix64_next(state);
    key[2 * i] = static_cast<uint32_t>(w);
    key[2 * i + 1] = static_cast<uint32_t>(w >> 32);
  }
  // The block index's low 32 bits are the counter and its high 32 bits the first nonce word, so
  // block 2^32 + 5 gives counter 5 and nonce word 1.
  return chacha20_block(chacha20_state(key, static_cast<uint32_t>(block),
                                       {static_cast<uint32_t>(block >> 32), 0, 0}));
}

TEST(ChaCha20Rng, StreamIsTheBlockFunctionInCounterOrder) {
  // Zero and all-ones seeds cover the edges of the SplitMix64 state.
  for (uint64_t seed : {0ull, 42ull, 0xffffffffffffffffull}) {
    SCOPED_TRACE(seed);
    ChaCha20Rng rng(seed);
    for (uint64_t block = 0; block < 11; ++block) {  // crosses several refills
      const ChaChaState expected = seeded_block(seed, block);
      // ASSERT stops at the first mismatch instead of reporting every later word of a shifted
      // stream.
      for (size_t w = 0; w < 16; ++w) ASSERT_EQ(rng.next_u32(), expected[w]) << "block " << block;
    }
  }
}

TEST(ChaCha20Rng, WordsJoinLowFirstAndUnitsTakeTheTop53Bits) {
  // Three generators from one seed see identical streams; words draws two 32-bit words for each
  // 64-bit value joined draws.
  ChaCha20Rng words(7);
  ChaCha20Rng joined(7);
  ChaCha20Rng units(7);
  for (int i = 0; i < 100; ++i) {
    const uint64_t low = words.next_u32();
    const uint64_t high = words.next_u32();
    // The first 32-bit word drawn forms the low half.
    const uint64_t u = (high << 32) | low;
    EXPECT_EQ(joined.next_u64(), u);
    const double unit = units.next_unit();
    // Dropping the low 11 bits and dividing by 2^53 gives a multiple of 2^-53 in [0, 1); all-ones
    // u gives (2^53 - 1) / 2^53.
    EXPECT_EQ(unit, static_cast<double>(u >> 11) / 9007199254740992.0);
    EXPECT_TRUE(unit >= 0.0 && unit < 1.0);
  }
}

TEST(Ziggurat, TablesHoldLayersOfEqualArea) {
  const double v = kZigguratLayerArea;
  // X[1] is where the tail begins, and the top layer ends at x = 0, where the unnormalized density
  // F is exactly 1.
  EXPECT_EQ(kZigguratX[1], kZigguratTailStart);
  EXPECT_EQ(kZigguratX[kZigguratLayers], 0.0);
  EXPECT_EQ(kZigguratF[kZigguratLayers], 1.0);
  EXPECT_NEAR(kZigguratX[0] * kZigguratF[1], v, 1e-18);  // the base strip beside the tail
  for (int i = 1; i < kZigguratLayers; ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(kZigguratX[i + 1], kZigguratX[i]);
    // Each F[i] is exp(-x^2/2) at the layer's edge X[i].
    EXPECT_NEAR(kZigguratF[i], std::exp(-0.5 * kZigguratX[i] * kZigguratX[i]), 4e-16);
    EXPECT_NEAR(kZigguratX[i] * (kZigguratF[i + 1] - kZigguratF[i]), v, 1e-10);  // F near 1 cancels
  }
}

// Until the first draw that leaves a layer's core, each normal is one word:
// layer from the low byte, sign from bit 8, magnitude (w >> 11) 2^-53 X[layer].
TEST(StandardNormal, CoreDrawsReadOneWordEach) {
  size_t checked = 0;
  for (uint64_t seed = 0; seed < 50; ++seed) {
    ChaCha20Rng words(seed);
    ChaCha20Rng rng(seed);
    const StandardNormal z;
    // A twin generator rebuilds each fast-path draw by hand and compares it with the sampler's
    // output.
    for (;;) {
      const uint64_t w = words.next_u64();
      const size_t layer = w & 0xff;
      const double x = static_cast<double>(w >> 11) * 0x1.0p-53 * kZigguratX[layer];
      // The first draw outside its layer's core ends this seed's run, because the sampler may then
      // read more words and the twin streams no longer line up.
      if (!(x < kZigguratX[layer + 1])) break;
      ASSERT_EQ(z(rng), ((w >> 8) & 1) ? -x : x) << "seed " << seed;
      ++checked;
    }
  }
  // Across 50 seeds, at least 1000 fast-path draws must have been compared.
  EXPECT_GT(checked, 1000u);
}

TEST(StandardNormal, MomentsOfAMillionDraws) {
  ChaCha20Rng rng(99);
  StandardNormal z;
  constexpr int kDraws = 1000000;
  double sum = 0, squares = 0, fourth = 0;
  int beyond_three = 0;
  for (int i = 0; i < kDraws; ++i) {
    const double x = z(rng);
    sum += x;
    squares += x * x;
    fourth += x * x * x * x;
    beyond_three += std::fabs(x) > 3.0 ? 1 : 0;
  }
  // A standard normal has mean 0, variance 1, fourth moment 3 and P(|x| > 3) of about 0.0027. With
  // 1e6 draws the mean's standard error is 0.001, so 0.005 allows five of them.
  EXPECT_NEAR(sum / kDraws, 0.0, 0.005);
  EXPECT_NEAR(squares / kDraws, 1.0, 0.005);
  EXPECT_NEAR(fourth / kDraws, 3.0, 0.05);
  EXPECT_NEAR(beyond_three / double(kDraws), 0.0026998, 0.0003);
}

// The distribution function at points across the core, the wedges and the tail
// (beyond R = 3.654...), against Φ; 4 million draws keep the errors near 2.5e-4.
TEST(StandardNormal, DistributionMatchesPhi) {
  const double points[] = {-4.0, -3.7, -3.0, -2.0, -1.0, -0.3, 0.0, 0.5, 1.5, 2.5, 3.6, 3.7, 4.2};
  constexpr int kDraws = 4000000;
  std::vector<int> below(std::size(points), 0);
  ChaCha20Rng rng(31337);
  const StandardNormal z;
  for (int i = 0; i < kDraws; ++i) {
    const double x = z(rng);
    for (size_t p = 0; p < std::size(points); ++p) below[p] += x < points[p] ? 1 : 0;
  }
  for (size_t p = 0; p < std::size(points); ++p) {
    const double phi = 0.5 * std::erfc(-points[p] / std::sqrt(2.0));
    // This is the binomial standard error of the empirical fraction: at phi = 0.5 it is sqrt(0.25
    // / 4e6) = 2.5e-4. The 1e-7 floor matters only at the far tails, where sd is nearly zero.
    const double sd = std::sqrt(phi * (1 - phi) / kDraws);
    EXPECT_NEAR(below[p] / double(kDraws), phi, 5 * sd + 1e-7) << "at " << points[p];
  }
}

TEST(NondeterministicSeed, ConsecutiveSeedsDifferAndAForkedChildReseeds) {
  const uint64_t first = nondeterministic_mc_seed();
  // Two calls in one process must differ.
  EXPECT_NE(first, nondeterministic_mc_seed());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child draws a seed, writes it to the pipe and leaves with _exit, so no test-framework or
  // atexit handlers run in the forked copy.
  if (child == 0) {
    const uint64_t seed = nondeterministic_mc_seed();
    const ssize_t written = write(fds[1], &seed, sizeof seed);
    _exit(written == sizeof seed ? 0 : 1);
  }
  // If the generator's state were only copied by fork, the child's first seed would equal this
  // one.
  const uint64_t parent_next = nondeterministic_mc_seed();
  uint64_t child_seed = 0;
  // The read blocks until the child has written its seed.
  ASSERT_EQ(read(fds[0], &child_seed, sizeof child_seed), static_cast<ssize_t>(sizeof child_seed));
  int status = 0;
  waitpid(child, &status, 0);
  close(fds[0]);
  close(fds[1]);
  EXPECT_NE(child_seed, parent_next) << "the child repeated its parent's next seed";
}

// ---- batch transforms ---------------------------------------------------------------

// Odd sizes end in a partial block; the smallest is the first on the pool.
constexpr size_t kPoolSizes[] = {kParallelPathThreshold, 123457};
// The counts include a single thread and counts that leave threads uneven shares of the work.
constexpr size_t kThreadCounts[] = {1, 2, 3, 8};

// Despite the name, the draws are uniform over mean ± 3 sd. Each seed gives a reproducible vector,
// with a NaN at n/3 and an infinity at n/2.
std::vector<double> normals(uint64_t seed, size_t n, double mean, double sd) {
  testing_support::SplitMix64 rng(seed);
  std::vector<double> out(n);
  // Wide draws, with some beyond the multiple clamp and the odd non-finite value.
  for (size_t i = 0; i < n; ++i) out[i] = mean + sd * (rng.uniform() * 6.0 - 3.0);
  out[n / 3] = std::nan("");
  out[n / 2] = INFINITY;
  return out;
}

// Comparing raw bytes requires NaN payloads and signed zeros to match too, where == would fail on
// any NaN.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(PathModels, SimpleBatchEqualsTheSequentialFormulaForAnyThreadCount) {
  const GbmParams params{187.5, 1.75, 0.18, 0.38};
  for (size_t n : kPoolSizes) {
    // Seeding with n gives each size its own inputs.
    const std::vector<double> z = normals(n, n, 0.0, 1.0);
    std::vector<double> expected(n);
    // The reference is built by applying the scalar formula to each element in order.
    for (size_t i = 0; i < n; ++i) expected[i] = simple_gbm_price(params, z[i]);
    for (size_t threads : kThreadCounts) {
      EXPECT_TRUE(same_bits(simple_gbm_from_z(z, params, threads), expected))
          << "n " << n << ", threads " << threads;
    }
  }
}

TEST(PathModels, AdvancedBatchEqualsTheSequentialFormulaForAnyThreadCount) {
  for (size_t n : kPoolSizes) {
    // Each of the five drivers gets its own seed, mean and spread.
    const std::vector<double> g = normals(1, n, 0.16, 0.06), m = normals(2, n, 0.02, 0.03),
                              k = normals(3, n, 22.0, 3.5), x = normals(4, n, -0.03, 0.11),
                              b = normals(5, n, 0.0, 0.04);
    std::vector<double> expected(n);
    for (size_t i = 0; i < n; ++i) expected[i] = advanced_price(95.0, 2.0, {g[i], m[i], k[i], x[i], b[i]});
    for (size_t threads : kThreadCounts) {
      EXPECT_TRUE(same_bits(advanced_from_driver_batches({g, m, k, x, b}, 95.0, 2.0, threads), expected))
          << "n " << n << ", threads " << threads;
    }
  }
}

TEST(PathModels, AdvancedPriceClampsTheMultiple) {
  // With every other driver at zero, the log price isolates the multiple's effect. Multiples at or
  // below 16 price like 16 (log -0.12), and those at or above 28 price like 28 (log 0.24).
  const auto valuation = [](double k) { return std::log(advanced_price(1.0, 1.0, {0, 0, k, 0, 0})); };
  EXPECT_NEAR(valuation(3.0), -0.12, 1e-15);
  EXPECT_EQ(valuation(3.0), valuation(16.0));
  EXPECT_NEAR(valuation(28.0), 0.24, 1e-15);
  EXPECT_EQ(valuation(28.0), valuation(1e9));
  // A price just below 28 still rises, so 28 is the clamp's edge rather than an interior point.
  EXPECT_LT(valuation(27.9), valuation(28.0));
  EXPECT_TRUE(std::isnan(valuation(std::nan(""))));
}

// ---- order statistics against a full sort ------------------------------------------------

// The summary's order statistics from a plain sort, NaN last.
struct SortedReference {
  std::vector<double> s;
  explicit SortedReference(std::vector<double> values) : s(std::move(values)) {
    std::stable_sort(s.begin(), s.end(),
                     [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
  }
  double median() const {
    const size_t n = s.size();
    // An even count averages the two middle values: for n = 4 that is (s[1] + s[2]) / 2.
    return n % 2 == 1 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) * 0.5;
  }
  double percentile(double f) const {
    const size_t n = s.size();
    const double u = static_cast<double>(n - 1) * f;
    const size_t i = static_cast<size_t>(std::floor(u));
    // This interpolates linearly at u = (n - 1) f. For n = 5 and f = 0.1, u = 0.4, giving s[0] +
    // 0.4 (s[1] - s[0]); f = 1 takes s[n - 1].
    return i + 1 < n ? s[i] + (u - std::floor(u)) * (s[i + 1] - s[i]) : s[n - 1];
  }
};

// Two NaNs count as the same value.
bool same_value(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

TEST(Summary, SelectionGivesTheSortedOrderStatistics) {
  for (uint64_t seed = 1; seed <= 400; ++seed) {
    testing_support::SplitMix64 rng(seed);
    // Small inputs, and large ones (from 4096 values the buckets are used).
    const size_t n = seed < 300 ? 1 + rng.below(40) : 4000 + rng.below(30000);
    std::vector<double> prices(n);
    for (double& p : prices) {
      // Few distinct values, so ties are common, or a skewed continuum; now and
      // then a NaN or an infinity.
      p = seed % 2 == 0 ? static_cast<double>(rng.below(n / 2 + 3)) : std::exp(4.0 * rng.uniform());
      if (seed % 3 == 0 && rng.below(10) == 0) p = std::nan("");
      if (seed % 7 == 0 && rng.below(1000) == 0) p = INFINITY;
    }
    const SortedReference ref(prices);
    const McSummary s = build_summary(prices, static_cast<int64_t>(n), 1.0, 5.0, 0.0, 6.0, 4.0);
    ASSERT_TRUE(same_value(s.median_price, ref.median())) << "seed " << seed;
    ASSERT_TRUE(same_value(s.p10, ref.percentile(0.1))) << "seed " << seed;
    ASSERT_TRUE(same_value(s.p90, ref.percentile(0.9))) << "seed " << seed;
    for (double q : {0.0, 0.1, 0.25, 0.5, 0.77, 0.9, 1.0}) {
      // The nearest-rank index is floor(q (n - 1)); for n = 11 and q = 0.77 that is floor(7.7) =
      // 7.
      const size_t i = static_cast<size_t>(std::floor(q * static_cast<double>(n - 1)));
      ASSERT_TRUE(same_value(quantile_nearest_rank(prices, q), ref.s[i])) << "seed " << seed << ", q " << q;
    }
  }
}

TEST(Summary, NanPricesSortLast) {
  std::vector<double> prices;
  // Every seventh entry from i = 0 is NaN, which makes 29 NaNs. The other 171 values descend from
  // 199 to 1.
  for (int i = 0; i < 200; ++i) prices.push_back(i % 7 == 0 ? std::nan("") : 200.0 - i);
  const McSummary s = build_summary(prices, 200, 1.0, 100.0, 0.08, 110.0, 81.0);
  // The mean takes in the NaNs and so becomes NaN.
  EXPECT_TRUE(std::isnan(s.mean_price));
  // With the 29 NaNs sorted to the top indices 171 to 199, p10 (u = 19.9) lands on numbers, while
  // p90 (u = 179.1) lands on NaNs.
  EXPECT_FALSE(std::isnan(s.p10));
  EXPECT_TRUE(std::isnan(s.p90));
  EXPECT_EQ(quantile_nearest_rank(prices, 0.0), 1.0);
  EXPECT_TRUE(std::isnan(quantile_nearest_rank(prices, 1.0)));
  // A NaN fraction gives the same result as q = 0.
  EXPECT_EQ(quantile_nearest_rank(prices, std::nan("")), 1.0);
}

}  // namespace
}  // namespace tessarin::scenarios
