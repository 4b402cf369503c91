// ChunkedVector: order, indexing across chunk boundaries, stable addresses,
// copies and clear, checked against a std::vector fed the same values.
#include "chunked_vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "page_block.h"

namespace tessarin {
namespace {

// The defaulted == compares a and b member by member, so a mismatch in either field fails the
// comparisons below.
struct Record {
  uint64_t a = 0;
  uint32_t b = 0;
  friend bool operator==(const Record&, const Record&) = default;
};

// a multiplies i by a 64-bit constant with unsigned wraparound, so neighbouring indexes get
// far-apart values. b keeps i itself, so a wrong slot is easy to spot.
Record record(size_t i) { return {i * 0x9E3779B97F4A7C15ull, static_cast<uint32_t>(i)}; }

// Sizes on both sides of the chunk boundaries (64, 192, 448, ...) and one past
// the first chunk large enough to be a PageBlock mapping of its own.
class ChunkedVectorSizes : public ::testing::TestWithParam<size_t> {};

TEST_P(ChunkedVectorSizes, HoldsWhatWasPushedInOrder) {
  const size_t n = GetParam();
  ChunkedVector<Record> chunked;
  std::vector<Record> plain;
  for (size_t i = 0; i < n; ++i) {
    chunked.push_back(record(i));
    plain.push_back(record(i));
  }
  ASSERT_EQ(chunked.size(), n);
  EXPECT_GE(chunked.capacity(), n);
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(chunked[i], plain[i]) << "index " << i;
  EXPECT_TRUE(chunked == plain);
  EXPECT_EQ(chunked.to_vector(), plain);
  if (n > 0) EXPECT_EQ(chunked.back(), plain.back());
}

// 63, 64, 65 and 191, 192, 193 put the last element just before, on and after a boundary. 0 covers
// the empty container and 200'000 the large-chunk case.
INSTANTIATE_TEST_SUITE_P(Boundaries, ChunkedVectorSizes,
                         ::testing::Values(0, 1, 63, 64, 65, 191, 192, 193, 448, 1000, 200'000));

TEST(ChunkedVector, GrowthNeverMovesStoredElements) {
  ChunkedVector<Record> chunked;
  chunked.push_back(record(0));
  const Record* first = &chunked[0];
  for (size_t i = 1; i < 100'000; ++i) chunked.push_back(record(i));
  // Element 0 keeps its address through 100'000 pushes, because growth adds chunks instead of
  // moving earlier elements as std::vector would.
  EXPECT_EQ(first, &chunked[0]);
  EXPECT_EQ(*first, record(0));
}

TEST(ChunkedVector, CopyIsEqualAndIndependent) {
  ChunkedVector<Record> original;
  for (size_t i = 0; i < 5'000; ++i) original.push_back(record(i));
  ChunkedVector<Record> copy = original;
  EXPECT_TRUE(copy == original);
  // Mutating the copy, by push_back and by writing through operator[], must leave the original's
  // size and values untouched.
  copy.push_back(record(7));
  copy[3] = record(99);
  EXPECT_EQ(original.size(), 5'000u);
  EXPECT_EQ(original[3], record(3));
  EXPECT_FALSE(copy == original);

  ChunkedVector<Record> assigned;
  assigned.push_back(record(1));
  assigned = original;  // replaces, does not append
  EXPECT_TRUE(assigned == original);
}

TEST(ChunkedVector, MoveLeavesAnEmptyUsableSource) {
  ChunkedVector<Record> source;
  for (size_t i = 0; i < 300; ++i) source.push_back(record(i));
  ChunkedVector<Record> target = std::move(source);
  EXPECT_EQ(target.size(), 300u);
  EXPECT_EQ(target[299], record(299));
  EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move): specified state
  // The moved-from container accepts new elements without touching the target's.
  source.push_back(record(5));
  EXPECT_EQ(source[0], record(5));
  EXPECT_EQ(target[0], record(0));
}

TEST(ChunkedVector, ClearKeepsChunksAndRefillsFromTheStart) {
  ChunkedVector<Record> chunked;
  for (size_t i = 0; i < 1'000; ++i) chunked.push_back(record(i));
  const size_t capacity = chunked.capacity();
  chunked.clear();
  EXPECT_TRUE(chunked.empty());
  EXPECT_EQ(chunked.begin(), chunked.end());
  for (size_t i = 0; i < 500; ++i) chunked.push_back(record(i + 1));
  // Refilling 500 of the former 1000 elements leaves capacity unchanged, so clear kept the chunks.
  EXPECT_EQ(chunked.capacity(), capacity);
  std::vector<Record> expected;
  for (size_t i = 0; i < 500; ++i) expected.push_back(record(i + 1));
  EXPECT_TRUE(chunked == expected);
}

TEST(ChunkedVector, AppendAddsARangeInOrder) {
  std::vector<Record> values;
  for (size_t i = 0; i < 130; ++i) values.push_back(record(i));
  ChunkedVector<Record> chunked;
  chunked.append(values);
  chunked.append(values);
  ASSERT_EQ(chunked.size(), 260u);
  EXPECT_EQ(chunked[129], record(129));
  // 130 elements reach past the first 64-element boundary; index 130 is the first element of the
  // second append.
  EXPECT_EQ(chunked[130], record(0));
  EXPECT_EQ(chunked[259], record(129));
}

TEST(PageBlock, LargeBlockIsWritableAndHugePageAligned) {
  PageBlock block(PageBlock::kHugePageSize * 3 + 100);
  ASSERT_NE(block.data(), nullptr);
  EXPECT_GE(block.size(), PageBlock::kHugePageSize * 3 + 100);
  block.data()[0] = std::byte{1};
  // Writing the first and the last byte checks that the whole reported size, which may exceed the
  // request, is usable.
  block.data()[block.size() - 1] = std::byte{2};
  PageBlock moved = std::move(block);
  EXPECT_EQ(moved.data()[0], std::byte{1});
  EXPECT_EQ(block.data(), nullptr);  // NOLINT(bugprone-use-after-move): specified state
#if defined(__linux__)
  // Huge-page alignment is checked only on Linux.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(moved.data()) % PageBlock::kHugePageSize, 0u);
#endif
}

}  // namespace
}  // namespace tessarin
