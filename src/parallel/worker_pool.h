// WorkerPool: the process-wide pool of threads that runs data-parallel loops
// (parameter sweeps, Monte Carlo paths) on every core.
//
// 1. Started lazily by the first parallel call, never at load time; never
//    destroyed, so no static destructor joins threads while the interpreter
//    shuts down. A child process made by fork() gets a pool of its own on its
//    first call (the parent's threads do not exist there).
// 2. One loop runs at a time; a second caller waits for the first to finish.
//    A loop started from inside a task runs sequentially on that task's thread.
// 3. Results never depend on scheduling: `parallel_map` puts the value of index
//    i at position i, and tasks share no state through the pool.
// 4. The first exception a task throws is rethrown on the calling thread after
//    every started task has finished; the remaining indices are not started.
// Thread-safety: every function here may be called from any thread.
#ifndef TESSARIN_PARALLEL_WORKER_POOL_H_
#define TESSARIN_PARALLEL_WORKER_POOL_H_

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessarin {

// The number of threads a parallel loop uses by default: the hardware's
// concurrency, at least 1.
size_t default_parallelism();

// A borrowed callable `void(size_t index)`; the referenced callable must outlive
// the call it is passed to.
class IndexTask {
 public:
  template <typename F>
    requires(!std::is_same_v<std::remove_cv_t<F>, IndexTask>)
  explicit IndexTask(F& f) : object_(&f), call_([](void* o, size_t i) { (*static_cast<F*>(o))(i); }) {}
  void operator()(size_t i) const { call_(object_, i); }

 private:
  void* object_;
  void (*call_)(void*, size_t);
};

// Calls task(i) once for every i in [0, count), on at most `threads` threads
// (the caller's included; 0 means default_parallelism()), and returns when all
// have finished. With one thread or one index, runs on the caller's thread.
void parallel_for(size_t count, IndexTask task, size_t threads = 0);

template <typename F>
void parallel_for(size_t count, F&& f, size_t threads = 0) {
  parallel_for(count, IndexTask(f), threads);
}

// Returns {f(0), ..., f(count - 1)} in index order, computed as parallel_for does.
template <typename F>
auto parallel_map(size_t count, F&& f, size_t threads = 0) {
  using R = std::invoke_result_t<F&, size_t>;
  std::vector<std::optional<R>> slots(count);
  parallel_for(count, [&](size_t i) { slots[i].emplace(f(i)); }, threads);
  std::vector<R> out;
  out.reserve(count);
  for (auto& slot : slots) out.push_back(std::move(*slot));
  return out;
}

}  // namespace tessarin

#endif  // TESSARIN_PARALLEL_WORKER_POOL_H_
