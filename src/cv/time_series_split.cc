#include "cv/time_series_split.h"

#include <numeric>

namespace tessarin::cv {
namespace {

std::vector<uint64_t> index_range(uint64_t begin, uint64_t end) {
  std::vector<uint64_t> out(end - begin);
  std::iota(out.begin(), out.end(), begin);
  return out;
}

}  // namespace

std::vector<Split> time_series_split(uint64_t n_samples, uint64_t n_splits) {
  // n_samples > n_splits, not n_samples >= n_splits + 1: the sum would wrap
  // for the largest n_splits and divide by zero below.
  if (n_splits < 2 || n_samples < 2 || n_samples <= n_splits) return {};
  const uint64_t test_size = n_samples / (n_splits + 1);
  std::vector<Split> splits;
  splits.reserve(n_splits);
  for (uint64_t i = 0; i < n_splits; ++i) {
    // (n_splits - i) * test_size <= n_samples: no overflow.
    const uint64_t train_end = n_samples - (n_splits - i) * test_size;
    splits.push_back({index_range(0, train_end), index_range(train_end, train_end + test_size)});
  }
  return splits;
}

}  // namespace tessarin::cv
