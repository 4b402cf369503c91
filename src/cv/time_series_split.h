// Expanding-window cross-validation splits for time series: every training set
// starts at sample 0 and the test set of the same size follows it directly, so
// no split ever trains on the future of its test samples.
#ifndef TESSARIN_CV_TIME_SERIES_SPLIT_H_
#define TESSARIN_CV_TIME_SERIES_SPLIT_H_

#include <cstdint>
#include <vector>

namespace tessarin::cv {

struct Split {
  std::vector<uint64_t> train;  // 0, 1, ..., train_end - 1
  std::vector<uint64_t> test;   // train_end, ..., train_end + test_size - 1
};

// `n_splits` splits with test sets of n_samples / (n_splits + 1) samples; the
// remainder of that division goes to the first training set and the last test
// set ends at n_samples. Empty unless n_splits >= 2, n_samples >= 2 and
// n_samples > n_splits.
std::vector<Split> time_series_split(uint64_t n_samples, uint64_t n_splits);

}  // namespace tessarin::cv

#endif  // TESSARIN_CV_TIME_SERIES_SPLIT_H_
