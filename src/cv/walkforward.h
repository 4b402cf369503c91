// Walk-forward evaluation of a return series: the series is cut into
// consecutive windows (the last one absorbs the remainder), each window into an
// in-sample (train) part followed by an out-of-sample (test) part, and both
// parts are scored with the performance metrics.
#ifndef TESSARIN_CV_WALKFORWARD_H_
#define TESSARIN_CV_WALKFORWARD_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "portfolio/metrics.h"

namespace tessarin::cv {

// Half-open index ranges into the series; train_end == test_start.
struct WindowBounds {
  uint64_t train_start;
  uint64_t train_end;
  uint64_t test_start;
  uint64_t test_end;

  bool operator==(const WindowBounds&) const = default;
};

// Windows of n_returns / n_windows returns, train part floor(train_pct * len).
// Windows whose train or test part would be empty are left out, so the result
// may hold fewer than n_windows entries. Empty unless n_returns > 0,
// n_windows >= 1, train_pct is finite in [0, 1) and windows hold at least two
// returns.
std::vector<WindowBounds> walkforward_windows(uint64_t n_returns, uint64_t n_windows,
                                              double train_pct);

// One scored window; ranges are half-open and train_end == test_start. A part's
// metrics are absent when compute_metrics gives none (periods_per_year not a
// finite positive number).
struct WalkForwardWindow {
  std::optional<Metrics> train_metrics;
  std::optional<Metrics> test_metrics;
  uint64_t train_start;
  uint64_t train_end;
  uint64_t test_start;
  uint64_t test_end;
};

// The windows of walkforward_windows(returns.size(), n_windows, train_pct), in
// order, each part scored by compute_metrics(part, periods_per_year,
// risk_free).
std::vector<WalkForwardWindow> walkforward(std::span<const double> returns, uint64_t n_windows,
                                           double train_pct, double periods_per_year,
                                           double risk_free);

}  // namespace tessarin::cv

#endif  // TESSARIN_CV_WALKFORWARD_H_
