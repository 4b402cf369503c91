// The worker pool: order-preserving results whatever the thread count, failures
// rethrown on the caller, nested loops, and a pool of its own after fork().
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "parallel/worker_pool.h"
#include "splitmix64.h"

namespace tessarin {
namespace {

// A task whose cost varies by index, so threads finish out of order.
uint64_t uneven_work(size_t i) {
  testing_support::SplitMix64 rng(i);
  uint64_t acc = 0;
  const uint64_t rounds = 100 + rng.below(5000);
  for (uint64_t r = 0; r < rounds; ++r) acc ^= rng.next();
  return acc;
}

TEST(WorkerPool, MapKeepsIndexOrderForAnyThreadCount) {
  const std::vector<uint64_t> sequential = parallel_map(500, uneven_work, 1);
  for (size_t threads : {0u, 2u, 3u, 8u, 64u}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(parallel_map(500, uneven_work, threads), sequential);
  }
}

TEST(WorkerPool, EveryIndexRunsExactlyOnce) {
  std::vector<std::atomic<int>> runs(10'000);
  parallel_for(runs.size(), [&](size_t i) { runs[i].fetch_add(1); }, 4);
  for (const auto& r : runs) ASSERT_EQ(r.load(), 1);
  parallel_for(0, [&](size_t) { FAIL(); }, 4);
}

TEST(WorkerPool, FirstFailureIsRethrownOnTheCaller) {
  std::atomic<size_t> ran{0};
  auto failing = [&](size_t i) {
    ran.fetch_add(1);
    if (i == 3) throw std::runtime_error("task 3");
  };
  EXPECT_THROW(parallel_for(100'000, failing, 4), std::runtime_error);
  // On one thread the indices after the failure are not started. (With more,
  // how many others finish first depends on scheduling.)
  ran = 0;
  EXPECT_THROW(parallel_for(100'000, failing, 1), std::runtime_error);
  EXPECT_EQ(ran.load(), 4u);
  // The pool is usable after a failure.
  EXPECT_EQ(parallel_map(3, [](size_t i) { return i * 2; }, 4), (std::vector<size_t>{0, 2, 4}));
}

TEST(WorkerPool, NestedLoopsRunOnTheTaskThread) {
  const auto outer = parallel_map(
      8, [](size_t i) { return parallel_map(4, [i](size_t j) { return i * 10 + j; }, 4); }, 4);
  for (size_t i = 0; i < outer.size(); ++i) {
    EXPECT_EQ(outer[i], (std::vector<size_t>{i * 10, i * 10 + 1, i * 10 + 2, i * 10 + 3}));
  }
}

TEST(WorkerPool, ForkedChildGetsAPoolOfItsOwn) {
  const auto expected = parallel_map(200, uneven_work, 4);  // the parent's pool is running
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(parallel_map(200, uneven_work, 4) == expected ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tessarin
