#include "parallel/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include <unistd.h>
#if defined(__linux__)
#include <sched.h>
#endif

namespace tessarin {
namespace {

// More threads than this gain nothing for the loops we run and only cost memory.
constexpr size_t kMaxThreads = 256;

// True on a thread while it runs tasks of a loop: a loop started there runs
// sequentially instead of waiting for the pool it is already part of.
thread_local bool in_pool_task = false;

// One parallel loop: its indices are handed out one at a time.
struct Loop {
  Loop(size_t n, IndexTask t) : count(n), task(t) {}

  // Runs indices until none are left or a task has failed.
  void drain() {
    const bool was_in_task = in_pool_task;
    in_pool_task = true;
    while (!failed.load(std::memory_order_relaxed)) {
      const size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) break;
      try {
        task(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(error_mutex);
        if (!error) error = std::current_exception();
        failed.store(true, std::memory_order_relaxed);
      }
    }
    in_pool_task = was_in_task;
  }

  const size_t count;
  const IndexTask task;
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex error_mutex;
  std::exception_ptr error;
};

class Pool {
 public:
  // Runs `loop` on the caller's thread and on up to `helpers` workers.
  void run(Loop& loop, size_t helpers) {
    std::lock_guard<std::mutex> one_loop_at_a_time(run_mutex_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (workers_.size() < helpers) workers_.emplace_back([this] { work(); });
      loop_ = &loop;
      helpers_wanted_ = helpers;
      ++generation_;
    }
    wake_.notify_all();
    loop.drain();
    std::unique_lock<std::mutex> lock(mutex_);
    helpers_wanted_ = 0;  // workers that wake late leave this loop alone
    finished_.wait(lock, [this] { return active_ == 0; });
    loop_ = nullptr;
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    uint64_t seen = 0;
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      if (helpers_wanted_ == 0) continue;
      --helpers_wanted_;
      ++active_;
      Loop* loop = loop_;
      lock.unlock();
      loop->drain();
      lock.lock();
      if (--active_ == 0) finished_.notify_all();
    }
  }

  std::mutex run_mutex_;
  std::mutex mutex_;  // guards everything below
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::vector<std::thread> workers_;  // never joined: the pool lives as long as the process
  Loop* loop_ = nullptr;
  uint64_t generation_ = 0;
  size_t helpers_wanted_ = 0;
  size_t active_ = 0;
};

// The pool of this process, made on first use and deliberately never freed.
Pool& shared_pool() {
  static std::mutex mutex;
  static Pool* pool = nullptr;
  static pid_t owner = 0;
  std::lock_guard<std::mutex> lock(mutex);
  if (pool == nullptr || owner != getpid()) {  // after fork() the parent's workers are gone
    pool = new Pool();
    owner = getpid();
  }
  return *pool;
}

}  // namespace

size_t default_parallelism() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return std::min(static_cast<size_t>(n), kMaxThreads);
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return std::clamp<size_t>(n, 1, kMaxThreads);
}

void parallel_for(size_t count, IndexTask task, size_t threads) {
  if (count == 0) return;
  if (threads == 0) threads = default_parallelism();
  threads = std::min({threads, count, kMaxThreads});
  Loop loop(count, task);
  if (threads <= 1 || in_pool_task) {
    loop.drain();
  } else {
    shared_pool().run(loop, threads - 1);
  }
  if (loop.error) std::rethrow_exception(loop.error);
}

}  // namespace tessarin
