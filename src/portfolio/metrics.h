// Performance metrics: pure functions over series of doubles. compute_metrics
// summarizes periodic simple returns; drawdown_series finds the drawdown
// episodes of an equity curve; the rolling functions give trailing-window
// series aligned with their input (NaN where the window is not full).
//
// Every sum and product runs from the first element to the last, so results
// are the same to the bit on every run; the file is built without
// floating-point contraction.
#ifndef TESSARIN_PORTFOLIO_METRICS_H_
#define TESSARIN_PORTFOLIO_METRICS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessarin {

struct Metrics {
  double total_return = 0;   // compounded, as a fraction
  double cagr = 0;
  double volatility = 0;     // annualized sample standard deviation
  double sharpe = 0;
  double sortino = 0;
  double max_drawdown = 0;   // positive fraction of the compounded curve
  double calmar = 0;
  uint64_t num_periods = 0;
  uint64_t winning_periods = 0;  // returns > 0
  uint64_t losing_periods = 0;   // returns < 0
  double cvar_95 = 0;        // mean of the worst 5 % of the finite returns
  double win_rate = 0;
  double profit_factor = 0;
  double payoff_ratio = 0;
  double kelly = 0;

  friend bool operator==(const Metrics&, const Metrics&) = default;
};

// One drawdown episode of an equity curve; indices into the curve.
struct DrawdownEvent {
  std::optional<size_t> recovery_index;  // first index back at or above the peak
  double drawdown_pct = 0;               // deepest (peak - value) / peak
  size_t underwater_periods = 0;
  size_t peak_index = 0;
  size_t trough_index = 0;               // first of equally deep values

  friend bool operator==(const DrawdownEvent&, const DrawdownEvent&) = default;
};

// (1 + r0)(1 + r1)... - 1, multiplied in order.
double compounded(std::span<const double> r);

// The metrics of `returns`, with `risk_free` a rate per period; nothing when
// the series is empty or periods_per_year is not a finite positive number.
std::optional<Metrics> compute_metrics(std::span<const double> returns, double periods_per_year, double risk_free);

// The drawdown episodes of `equity` in order of their peaks; drawdowns from a
// non-positive peak are not reported and a NaN peak ends the scan.
std::vector<DrawdownEvent> drawdown_series(std::span<const double> equity);

// Trailing annualized Sharpe ratio (no risk-free rate) and volatility over
// `window` returns; all NaN when window <= 1 or window > size.
std::vector<double> rolling_sharpe(std::span<const double> returns, size_t window, uint64_t periods_per_year);
std::vector<double> rolling_volatility(std::span<const double> returns, size_t window, uint64_t periods_per_year);

// Largest drawdown within each trailing window of `equity`; all NaN when
// window == 0 or window > size, all 0 when window == 1.
std::vector<double> rolling_max_drawdown(std::span<const double> equity, size_t window);

}  // namespace tessarin

#endif  // TESSARIN_PORTFOLIO_METRICS_H_
