/*
 * Computes performance statistics from return and equity series, with each anonymous helper
 * handling one metric. compute_metrics runs the helpers over the same return span in a fixed
 * order: compounding, mean and sample deviation, downside variance, drawdown of the compounded
 * curve, tail mean, and finally the win/loss tallies. The tallies must come last because
 * fill_trade_ratios reads the num_periods already stored. rolling_sharpe and rolling_volatility
 * share rolling_moments, which rebuilds every full window from scratch with Welford's update. No
 * state is kept between calls.
 */
#include "portfolio/metrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessarin {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// cvar_95 averages this fraction of the worst returns.
constexpr double kTailFraction = 0.05;

// A NaN total gives 0. A loss of 100 % or more gives -1, since pow of a negative base with a
// fractional exponent is NaN. Example: a total of 0.21 over 2 years gives sqrt(1.21) - 1 = 0.1.
double growth_rate(double total_return, double years) {
  if (std::isnan(total_return)) return 0.0;
  if (total_return <= -1.0) return -1.0;
  return std::pow(1.0 + total_return, 1.0 / years) - 1.0;
}

// Divides by n - 1. A single return has no spread, so it returns 0 instead of dividing by zero;
// compute_metrics never passes an empty span.
double sample_deviation(std::span<const double> r, double mean) {
  if (r.size() == 1) return 0.0;
  double squares = 0.0;
  for (double x : r) squares += (x - mean) * (x - mean);
  return std::sqrt(squares / static_cast<double>(r.size() - 1));
}

// Population form, with the risk-free rate as the threshold.
double downside_variance(std::span<const double> r, double risk_free) {
  // Returns above the threshold add a zero shortfall but still count in the divisor n. Example:
  // {0.02, -0.01} at threshold 0 gives 0.0001 / 2 = 0.00005.
  double squares = 0.0;
  for (double x : r) {
    const double shortfall = std::min(x - risk_free, 0.0);
    squares += shortfall * shortfall;
  }
  return squares / static_cast<double>(r.size());
}

// The starting wealth of 1 counts as a peak, so a first-period loss is a drawdown.
double max_drawdown_of(std::span<const double> r) {
  // Wealth compounds each return and the peak never drops below 1, so the division is never by
  // zero. Example: 0.1 then -0.2 give wealth 1.1, then 0.88, a drawdown of 0.22 / 1.1 = 0.2.
  double wealth = 1.0;
  double peak = 1.0;
  double worst = 0.0;
  for (double x : r) {
    wealth *= 1.0 + x;
    peak = std::max(peak, wealth);
    const double drawdown = (peak - wealth) / peak;
    if (drawdown > worst) worst = drawdown;
  }
  return worst;
}

// Mean of the k smallest finite returns, k = ceil(5 % of them), summed in
// ascending order. Only the tail is sorted: the k smallest form a unique
// multiset, so selecting them first gives the same bits as a full sort.
double tail_mean(std::span<const double> r) {
  std::vector<double> finite;
  finite.reserve(r.size());
  for (double x : r) {
    if (std::isfinite(x)) finite.push_back(x);
  }
  // An empty span, or one with no finite value, gives 0.
  if (finite.empty()) return 0.0;
  const size_t n = finite.size();
  // k is at least 1, so a short series still averages its single worst value. Example: 30 finite
  // returns give k = ceil(1.5) = 2.
  const size_t k = std::clamp<size_t>(static_cast<size_t>(std::ceil(kTailFraction * static_cast<double>(n))), 1, n);
  // nth_element moves the k smallest to the front in unspecified order; the partial sort then
  // fixes the order the sum runs in.
  std::nth_element(finite.begin(), finite.begin() + static_cast<std::ptrdiff_t>(k - 1), finite.end());
  std::sort(finite.begin(), finite.begin() + static_cast<std::ptrdiff_t>(k));
  double sum = 0.0;
  for (size_t i = 0; i < k; ++i) sum += finite[i];
  return sum / static_cast<double>(k);
}

// Counts and sums of positive and negative returns; zero returns fall in neither.
struct TradeStats {
  uint64_t wins = 0;
  uint64_t losses = 0;
  double gains = 0.0;
  double loss_sum = 0.0;  // <= 0
};

TradeStats trade_stats(std::span<const double> r) {
  TradeStats s;
  for (double x : r) {
    if (x > 0) {
      ++s.wins;
      s.gains += x;
    } else if (x < 0) {
      ++s.losses;
      s.loss_sum += x;
    }
  }
  return s;
}

// win_rate divides by every period, so zero returns lower it without counting as losses. With no
// losses, profit_factor and payoff_ratio are infinite if there were gains and 0 otherwise. Kelly
// is win_rate - (1 - win_rate) / payoff, e.g. 0.6 and 2 give 0.4, and it is 0 when the payoff is
// infinite or 0.
void fill_trade_ratios(Metrics& m, const TradeStats& s) {
  m.winning_periods = s.wins;
  m.losing_periods = s.losses;
  m.win_rate = static_cast<double>(s.wins) / static_cast<double>(m.num_periods);
  if (s.loss_sum != 0) {
    m.profit_factor = s.gains / std::fabs(s.loss_sum);
  } else {
    m.profit_factor = s.gains > 0 ? kInfinity : 0.0;
  }
  const double average_gain = s.wins > 0 ? s.gains / static_cast<double>(s.wins) : 0.0;
  const double average_loss = s.losses > 0 ? s.loss_sum / static_cast<double>(s.losses) : 0.0;
  if (s.losses > 0 && average_loss != 0) {
    m.payoff_ratio = average_gain / std::fabs(average_loss);
  } else {
    m.payoff_ratio = average_gain > 0 ? kInfinity : 0.0;
  }
  const bool usable = std::isfinite(m.payoff_ratio) && m.payoff_ratio > 0;
  m.kelly = usable ? m.win_rate - (1.0 - m.win_rate) / m.payoff_ratio : 0.0;
}

// Mean and sum of squared deviations by Welford's one-pass update.
struct Welford {
  double count = 0;
  double mean = 0;
  double squares = 0;
  // squares accumulates the sum of squared deviations; rolling_moments divides it by window - 1
  // for the sample variance.
  void add(double x) {
    count += 1;
    const double next = mean + (x - mean) / count;
    squares += (x - mean) * (x - next);
    mean = next;
  }
};

// Applies `f(mean, variance)` to every full window of `r`.
template <class F>
std::vector<double> rolling_moments(std::span<const double> r, size_t window, F&& f) {
  // Slots before the first full window stay NaN. A window of 0 or 1, or one longer than the
  // series, leaves every slot NaN.
  std::vector<double> out(r.size(), kNaN);
  if (window <= 1 || window > r.size()) return out;
  // Each window is summed afresh from its first element, so no window's result depends on the
  // windows before it.
  for (size_t i = window - 1; i < r.size(); ++i) {
    Welford w;
    for (size_t j = i + 1 - window; j <= i; ++j) w.add(r[j]);
    // The max keeps the variance passed to f from going below 0 before f takes its square root.
    const double variance = std::max(w.squares / static_cast<double>(window - 1), 0.0);
    out[i] = f(w.mean, variance);
  }
  return out;
}

// The peak starts at the window's first value, and drawdowns count only while the peak is
// positive; a one-element window gives 0.
double window_drawdown(std::span<const double> e) {
  double peak = e[0];
  double worst = 0.0;
  for (size_t j = 1; j < e.size(); ++j) {
    peak = std::fmax(peak, e[j]);  // a NaN never becomes the peak
    if (peak > 0) {
      const double drawdown = (peak - e[j]) / peak;
      if (drawdown > worst) worst = drawdown;
    }
  }
  return worst;
}

}  // namespace

double compounded(std::span<const double> r) {
  double growth = 1.0;
  for (double x : r) growth *= 1.0 + x;
  return growth - 1.0;
}

std::optional<Metrics> compute_metrics(std::span<const double> r, double periods_per_year, double risk_free) {
  if (r.empty() || !std::isfinite(periods_per_year) || periods_per_year <= 0) return std::nullopt;
  const double n = static_cast<double>(r.size());
  const double root_p = std::sqrt(periods_per_year);
  Metrics m;
  m.num_periods = r.size();
  m.total_return = compounded(r);
  // Years are periods over periods_per_year, e.g. 504 returns at 252 per year give 2.
  m.cagr = growth_rate(m.total_return, n / periods_per_year);
  double sum = 0.0;
  for (double x : r) sum += x;
  const double mean = sum / n;
  const double deviation = sample_deviation(r, mean);
  m.volatility = root_p * deviation;
  // The test uses the annualized volatility, but the ratio divides by the per-period deviation, so
  // root_p annualizes it exactly once; sortino below follows the same pattern.
  m.sharpe = m.volatility > 0 ? root_p * (mean - risk_free) / deviation : 0.0;
  const double downside = downside_variance(r, risk_free);
  m.sortino = downside > 0 ? root_p * (mean - risk_free) / std::sqrt(downside) : 0.0;
  m.max_drawdown = max_drawdown_of(r);
  // Without a drawdown, calmar is 0 rather than a division by zero.
  m.calmar = m.max_drawdown > 0 ? m.cagr / m.max_drawdown : 0.0;
  m.cvar_95 = tail_mean(r);
  fill_trade_ratios(m, trade_stats(r));
  return m;
}

std::vector<DrawdownEvent> drawdown_series(std::span<const double> e) {
  std::vector<DrawdownEvent> events;
  if (e.empty()) return events;
  const size_t n = e.size();
  double peak = e[0];
  size_t peak_index = 0;
  size_t i = 1;
  while (i < n) {
    if (e[i] >= peak) {  // ties move the peak forward
      peak = e[i];
      peak_index = i;
      ++i;
      continue;
    }
    // Drawdowns from a non-positive peak are passed over; so is a NaN value.
    if (!(peak > 0) || !(e[i] < peak)) {
      ++i;
      continue;
    }
    // An episode opens at the first value below a positive peak. The scan runs forward to the
    // first value back at or above the peak, keeping the deepest point; the strict > keeps the
    // earliest of equal depths.
    DrawdownEvent event;
    event.peak_index = peak_index;
    event.trough_index = i;
    event.drawdown_pct = (peak - e[i]) / peak;
    size_t j = i + 1;
    // A NaN fails >= peak, so it extends the episode; its depth is NaN and never replaces the
    // trough.
    while (j < n && !(e[j] >= peak)) {
      const double depth = (peak - e[j]) / peak;
      if (depth > event.drawdown_pct) {
        event.drawdown_pct = depth;
        event.trough_index = j;
      }
      ++j;
    }
    // The curve ends underwater, so there is no recovery index and the count runs through the last
    // value. Example: n = 10 and i = 7 give 3.
    if (j == n) {
      event.underwater_periods = n - i;
      events.push_back(event);
      break;
    }
    // The recovery value becomes the new peak and scanning resumes after it. Example: a drop at 3
    // and a recovery at 6 give 3 underwater periods.
    event.recovery_index = j;
    event.underwater_periods = j - i;
    events.push_back(event);
    peak = e[j];
    peak_index = j;
    i = j + 1;
  }
  return events;
}

// A window with zero variance gives 0 rather than a division by zero.
std::vector<double> rolling_sharpe(std::span<const double> r, size_t window, uint64_t periods_per_year) {
  const double root_p = std::sqrt(static_cast<double>(periods_per_year));
  return rolling_moments(r, window, [root_p](double mean, double variance) {
    return variance > 0 ? root_p * mean / std::sqrt(variance) : 0.0;
  });
}

std::vector<double> rolling_volatility(std::span<const double> r, size_t window, uint64_t periods_per_year) {
  const double root_p = std::sqrt(static_cast<double>(periods_per_year));
  return rolling_moments(r, window, [root_p](double, double variance) { return root_p * std::sqrt(variance); });
}

// A window of 1 passes one-element spans, which window_drawdown reports as 0.
std::vector<double> rolling_max_drawdown(std::span<const double> e, size_t window) {
  std::vector<double> out(e.size(), kNaN);
  if (window == 0 || window > e.size()) return out;
  for (size_t i = window - 1; i < e.size(); ++i) out[i] = window_drawdown(e.subspan(i + 1 - window, window));
  return out;
}

}  // namespace tessarin
