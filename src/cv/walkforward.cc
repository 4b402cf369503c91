/*
 * Cuts a return series into consecutive windows and scores the train and test part of each one.
 * walkforward_windows works out index bounds only, from the series length. walkforward asks it for
 * bounds over returns.size() and runs compute_metrics on each half-open subspan. Every window
 * holds n_returns / n_windows returns except the last, which runs to the end of the series.
 */
#include "cv/walkforward.h"

#include <cmath>

namespace tessarin::cv {
namespace {

constexpr uint64_t kMinWindow = 2;

// floor(x) as an unsigned count; x is finite and in [0, len).
uint64_t floor_count(double x) { return static_cast<uint64_t>(std::floor(x)); }

}  // namespace

std::vector<WindowBounds> walkforward_windows(uint64_t n_returns, uint64_t n_windows,
                                              double train_pct) {
  if (n_returns == 0 || n_windows < 1) return {};
  if (!std::isfinite(train_pct) || train_pct < 0.0 || train_pct >= 1.0) return {};
  const uint64_t size = n_returns / n_windows;
  // A window size below two gives up on every window, even when the last would take in enough of
  // the remainder: 5 returns in 3 windows gives size 1 and an empty result, though the last window
  // would be [2, 5).
  if (size < kMinWindow) return {};
  std::vector<WindowBounds> windows;
  for (uint64_t w = 0; w < n_windows; ++w) {
    const uint64_t start = w * size;
    const uint64_t end = (w + 1 == n_windows) ? n_returns : start + size;
    const uint64_t length = end - start;
    if (length < kMinWindow) continue;
    // For example, a window [0, 11) with train_pct 0.5 gives floor(5.5) = 5, so train is [0, 5)
    // and test is [5, 11).
    const uint64_t train_len = floor_count(train_pct * static_cast<double>(length));
    // A small train_pct on a short window floors to zero (length 3, train_pct 0.2 gives 0), and
    // the window is skipped rather than failing the call.
    if (train_len < 1 || train_len >= length) continue;
    const uint64_t split = start + train_len;
    windows.push_back({start, split, split, end});
  }
  return windows;
}

std::vector<WalkForwardWindow> walkforward(std::span<const double> returns, uint64_t n_windows,
                                           double train_pct, double periods_per_year,
                                           double risk_free) {
  std::vector<WalkForwardWindow> scored;
  for (const WindowBounds& b : walkforward_windows(returns.size(), n_windows, train_pct)) {
    // Bounds come from walkforward_windows over returns.size(), so every subspan lies inside the
    // series.
    const auto part = [&](uint64_t begin, uint64_t end) {
      return compute_metrics(returns.subspan(begin, end - begin), periods_per_year, risk_free);
    };
    scored.push_back({part(b.train_start, b.train_end), part(b.test_start, b.test_end), b.train_start,
                      b.train_end, b.test_start, b.test_end});
  }
  return scored;
}

}  // namespace tessarin::cv
