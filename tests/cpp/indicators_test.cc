// Indicator kernels against their definitions written out literally, one
// position at a time. The kernels compute windows in lane groups and chunks,
// fold MACD into one pass and walk panels row by row; each of these must give
// the plain arithmetic's result bit for bit, NaN for NaN. Also the bounds the
// kernels must respect on hostile arguments (short inputs, huge periods).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "indicators/momentum.h"
#include "indicators/moving_average.h"
#include "indicators/oscillator.h"
#include "indicators/panel.h"
#include "indicators/stochastic.h"
#include "indicators/volatility.h"
#include "bars.h"

namespace tessarin::indicators {
namespace {

// The largest size_t, passed as a period so that any first index built by adding periods, such as
// fastk + slowk + slowd - 3, wraps around if it is computed without saturation.
constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();

using Bars = ::tessarin::testing_support::OhlcvBars;

// Chooses whether make_bars plants the flat stretch, the NaNs and the infinity, or returns the
// walk unchanged.
enum class Data { kClean, kHostile };

// A random walk of bars without volume. The hostile variant plants what the
// guards and the NaN rules are about: a flat stretch (no range, no change), a
// NaN in high, in low and in close, and later an infinite close.
Bars make_bars(std::size_t n, std::uint64_t seed, Data data) {
  Bars b = ::tessarin::testing_support::random_walk_bars(n, seed, ::tessarin::testing_support::BarVolume::kNone);
  // Only series of at least 20 bars are altered, so the hostile cases at lengths 3 and 12 see
  // exactly the clean bars.
  if (data == Data::kHostile && n >= 20) {
    // Twelve flat bars from n / 5, cut off at the end of the series. For n = 37 these are bars 7
    // to 18, with high, low and close all 50, so there is no range and no change.
    for (std::size_t i = n / 5; i < n / 5 + 12 && i < n; ++i) {
      b.high[i] = b.low[i] = b.close[i] = 50.0;
    }
    // For n = 37 the planted values fall at high[14], low[16], close[25] and close[31] (the
    // infinity). The two high and low NaNs then sit inside the flat stretch.
    b.high[2 * n / 5] = kNaN;
    b.low[9 * n / 20] = kNaN;
    b.close[7 * n / 10] = kNaN;
    b.close[17 * n / 20] = kInf;
  }
  return b;
}

// Bitwise equality of two series; any NaN matches any NaN.
::testing::AssertionResult same_bits(const Series& got, const Series& want) {
  // The lengths are checked first, so the loop below can index both series.
  if (got.size() != want.size()) {
    return ::testing::AssertionFailure() << "length " << got.size() << " != " << want.size();
  }
  for (std::size_t i = 0; i < got.size(); ++i) {
    // NaNs may differ in sign or payload and still count as equal.
    if (std::isnan(got[i]) && std::isnan(want[i])) continue;
    // Comparing bit patterns rather than using == tells +0.0 from -0.0 and catches any rounding
    // difference.
    if (std::bit_cast<std::uint64_t>(got[i]) != std::bit_cast<std::uint64_t>(want[i])) {
      return ::testing::AssertionFailure()
             << "first difference at " << i << ": " << got[i] << " vs " << want[i];
    }
  }
  return ::testing::AssertionSuccess();
}

// True for an empty series.
bool all_nan(const Series& s) {
  for (double x : s) {
    if (!std::isnan(x)) return false;
  }
  return true;
}

// ---- the definitions, literally ------------------------------------------------
namespace literal {

// Sums x[last + 1 - count .. last] from left to right, then divides once. The window must fit:
// count >= 1 and count <= last + 1. A NaN anywhere in it makes the result NaN.
double mean(const Series& x, std::size_t last, std::size_t count) {
  double sum = 0.0;
  for (std::size_t j = last + 1 - count; j <= last; ++j) sum += x[j];
  return sum / static_cast<double>(count);
}

// The middle band comes from the kernel's own sma, so this reference checks the upper and lower
// bands with literal arithmetic and the middle band only against sma itself.
BandsResult bbands(const Series& close, std::size_t period, double up, double dn) {
  const std::size_t n = close.size();
  BandsResult r{Series(n, kNaN), indicators::sma(close, period), Series(n, kNaN)};
  // A zero period or one longer than the series leaves upper and lower all NaN; middle is whatever
  // sma returns.
  if (period == 0 || period > n) return r;
  for (std::size_t i = period - 1; i < n; ++i) {
    // Welford's running mean and squared deviation, restarted from zero for every window, so the
    // result does not depend on earlier windows.
    double c = 0.0, mu = 0.0, m2 = 0.0;
    for (std::size_t j = i + 1 - period; j <= i; ++j) {
      c = c + 1.0;
      const double delta = close[j] - mu;
      mu = mu + delta / c;
      m2 = m2 + delta * (close[j] - mu);
    }
    // Population deviation: m2 is divided by period, not period - 1. std::max returns its first
    // argument when that argument is NaN, so a NaN in the window passes through to sd.
    const double sd = std::sqrt(std::max(m2 / static_cast<double>(period), 0.0));
    // Where sma gives NaN, both bands stay NaN even if sd is finite.
    if (std::isnan(r.middle[i])) continue;
    r.upper[i] = r.middle[i] + up * sd;
    r.lower[i] = r.middle[i] - dn * sd;
  }
  return r;
}

// Highest of hi and lowest of lo over [last + 1 - count, last], NaN-ignoring.
std::pair<double, double> extremes(const Series& hi, const Series& lo, std::size_t last,
                                   std::size_t count) {
  // The extremes start at -inf and +inf. fmax and fmin skip a NaN operand, so one NaN high or low
  // in a window does not spread.
  double hh = -kInf, ll = kInf;
  for (std::size_t j = last + 1 - count; j <= last; ++j) {
    hh = std::fmax(hh, hi[j]);
    ll = std::fmin(ll, lo[j]);
  }
  return {hh, ll};
}

// Periods below 2 or above n give all NaN; outputs begin at period - 1.
Series willr(const Bars& b, std::size_t period) {
  const std::size_t n = b.close.size();
  Series out(n, kNaN);
  if (period < 2 || period > n) return out;
  for (std::size_t i = period - 1; i < n; ++i) {
    const auto [hh, ll] = extremes(b.high, b.low, i, period);
    // A zero range gives 0. Otherwise the order of operations is fixed for bitwise matching: hh =
    // 10, ll = 8, close = 9 gives (1 * -100) / 2 = -50.
    out[i] = hh - ll == 0.0 ? 0.0 : ((hh - b.close[i]) * -100.0) / (hh - ll);
  }
  return out;
}

Series cci(const Bars& b, std::size_t period) {
  const std::size_t n = b.close.size();
  Series out(n, kNaN);
  if (period < 2 || period > n) return out;
  Series tp(n);
  // Typical price of each bar. A NaN in high, low or close makes that bar's value NaN, and so
  // every window that holds it.
  for (std::size_t j = 0; j < n; ++j) tp[j] = (b.high[j] + b.low[j] + b.close[j]) / 3.0;
  for (std::size_t i = period - 1; i < n; ++i) {
    const double m = mean(tp, i, period);
    double dev = 0.0;
    // Mean absolute deviation about the window mean, summed in window order before being divided
    // by period below.
    for (std::size_t j = i + 1 - period; j <= i; ++j) dev += std::fabs(tp[j] - m);
    const double numerator = tp[i] - m;
    // A zero numerator or zero deviation gives 0, so the flat stretch yields 0 instead of 0 / 0.
    // Otherwise the mean deviation is scaled by the constant 0.015.
    out[i] = (numerator == 0.0 || dev == 0.0)
                 ? 0.0
                 : numerator / ((dev / static_cast<double>(period)) * 0.015);
  }
  return out;
}

// Raw %K of x[i] within the window's extremes, with 50 when the range is zero.
double raw_k(const Series& hi, const Series& lo, const Series& x, std::size_t i,
             std::size_t window) {
  const auto [hh, ll] = extremes(hi, lo, i, window);
  return hh - ll == 0.0 ? 50.0 : (x[i] - ll) / (hh - ll) * 100.0;
}

StochResult stoch(const Bars& b, std::size_t fastk, std::size_t slowk, std::size_t slowd) {
  const std::size_t n = b.close.size();
  StochResult r{Series(n, kNaN), Series(n, kNaN)};
  // The first index at which both %K and %D exist. For 5, 3, 3 it is 8; for 1, 1, 1 it is 0. Every
  // period must be at least 1 here.
  const std::size_t first = fastk + slowk + slowd - 3;
  // A series no longer than first gives all NaN outputs.
  if (n <= first) return r;
  Series fast(n, kNaN), slow(n, kNaN);
  for (std::size_t i = fastk - 1; i < n; ++i) fast[i] = raw_k(b.high, b.low, b.close, i, fastk);
  // Slow %K starts at fastk + slowk - 2, the first index with slowk fast values behind it.
  for (std::size_t i = fastk + slowk - 2; i < n; ++i) slow[i] = mean(fast, i, slowk);
  for (std::size_t i = first; i < n; ++i) {
    r.k[i] = slow[i];
    // The earliest %D window, ending at first, starts at fastk + slowk - 2, the first defined slow
    // value, so no NaN from before it enters.
    r.d[i] = mean(slow, i, slowd);
  }
  return r;
}

StochResult stochf(const Bars& b, std::size_t fastk, std::size_t fastd) {
  const std::size_t n = b.close.size();
  StochResult r{Series(n, kNaN), Series(n, kNaN)};
  // For 5, 3 the first output is at 6. The test cases pass only the a and c periods of each triple
  // here.
  const std::size_t first = fastk + fastd - 2;
  if (n <= first) return r;
  Series fast(n, kNaN);
  for (std::size_t i = fastk - 1; i < n; ++i) fast[i] = raw_k(b.high, b.low, b.close, i, fastk);
  for (std::size_t i = first; i < n; ++i) {
    r.k[i] = fast[i];
    r.d[i] = mean(fast, i, fastd);
  }
  return r;
}

// True if any of the count values ending at last is NaN.
bool holds_nan(const Series& x, std::size_t last, std::size_t count) {
  for (std::size_t j = last + 1 - count; j <= last; ++j) {
    if (std::isnan(x[j])) return true;
  }
  return false;
}

// The RSI is taken from the kernel; only the stochastic stage built on it is written out here.
StochResult stochrsi(const Series& close, std::size_t timeperiod, std::size_t fastk,
                     std::size_t fastd) {
  const std::size_t n = close.size();
  StochResult r{Series(n, kNaN), Series(n, kNaN)};
  // For 5, 3, 3 the first output is at 9.
  const std::size_t first = timeperiod + fastk + fastd - 2;
  if (n <= first) return r;
  const Series strength = indicators::rsi(close, timeperiod);
  Series fast(n, kNaN);
  // Each %K window of fastk RSI values starts at timeperiod or later.
  for (std::size_t i = timeperiod + fastk - 1; i < n; ++i) {
    // Windows with a NaN RSI stay NaN rather than using the NaN-skipping extremes. The RSI serves
    // as high, low and value at once.
    if (!holds_nan(strength, i, fastk)) fast[i] = raw_k(strength, strength, strength, i, fastk);
  }
  for (std::size_t i = first; i < n; ++i) {
    r.k[i] = fast[i];
    // %D exists only where all fastd %K values in its window are present.
    if (!holds_nan(fast, i, fastd)) r.d[i] = mean(fast, i, fastd);
  }
  return r;
}

// The running sums of the definition, each bar's pressure recomputed wherever
// it is added or subtracted.
Series ultosc(const Bars& b, std::size_t p1, std::size_t p2, std::size_t p3) {
  const std::size_t n = b.close.size();
  Series out(n, kNaN);
  std::array<std::size_t, 3> len = {p1, p2, p3};
  // After sorting, the shortest length gets weight 4 and the longest weight 1, so the argument
  // order does not matter; the 7, 14, 28 and 28, 7, 14 cases define the same values.
  std::sort(len.begin(), len.end());
  // The longest length must be below n, because every bar's pressure and range read the previous
  // close.
  if (len[0] == 0 || len[2] >= n) return out;
  // Buying pressure. fmin skips a NaN low or previous close, so only a NaN close reaches the sums
  // directly.
  auto bp = [&](std::size_t i) { return b.close[i] - std::fmin(b.low[i], b.close[i - 1]); };
  auto tr = [&](std::size_t i) {
    return std::fmax(std::fmax(b.high[i] - b.low[i], std::fabs(b.close[i - 1] - b.high[i])),
                     std::fabs(b.close[i - 1] - b.low[i]));
  };
  std::array<double, 3> sbp = {0.0, 0.0, 0.0}, str = {0.0, 0.0, 0.0};
  for (std::size_t k = 0; k < 3; ++k) {
    // Preloads the len[k] - 1 bars just before len[2]; adding today then completes a window of
    // len[k] bars. For {7, 14, 28} with k = 0 these are bars 22 to 27. The start is always at
    // least 1, so i - 1 is valid.
    for (std::size_t i = len[2] - len[k] + 1; i < len[2]; ++i) {
      sbp[k] += bp(i);
      str[k] += tr(i);
    }
  }
  for (std::size_t today = len[2]; today < n; ++today) {
    for (std::size_t k = 0; k < 3; ++k) {
      sbp[k] += bp(today);
      str[k] += tr(today);
    }
    // Weights 4, 2 and 1 over 7. A window whose range sum is zero adds nothing instead of dividing
    // by zero.
    double total = str[0] != 0.0 ? 4.0 * (sbp[0] / str[0]) : 0.0;
    if (str[1] != 0.0) total += 2.0 * (sbp[1] / str[1]);
    if (str[2] != 0.0) total += sbp[2] / str[2];
    out[today] = (total / 7.0) * 100.0;
    // Subtracts each window's oldest bar, recomputing its pressure and range. A NaN or infinity
    // added earlier therefore stays in the sums from then on.
    for (std::size_t k = 0; k < 3; ++k) {
      sbp[k] -= bp(today - len[k] + 1);
      str[k] -= tr(today - len[k] + 1);
    }
  }
  return out;
}

// MACD composed from ema() exactly as it is defined: the fast average on the
// suffix starting at slow - fast, the signal on the line from slow - 1.
MacdResult macd(const Series& close, std::size_t fast, std::size_t slow, std::size_t signal) {
  const std::size_t n = close.size();
  MacdResult r{Series(n, kNaN), Series(n, kNaN), Series(n, kNaN)};
  // A zero fast or signal period, a slow period longer than the series, or fast not below slow
  // gives all NaN.
  if (fast == 0 || signal == 0 || slow > n || fast >= slow) return r;
  const Series slow_e = indicators::ema(close, slow);
  // The suffix starts at close[slow - fast], so fast_e[i - (slow - fast)] lines up with close[i].
  const Series fast_e = indicators::ema(SeriesView(close).subspan(slow - fast), fast);
  // line[0] belongs to close index slow - 1, the first bar with a slow average.
  Series line(n - (slow - 1), kNaN);
  // For 12, 26 the first entry is fast_e[11] - slow_e[25], both at close index 25.
  for (std::size_t i = slow - 1; i < n; ++i) line[i - (slow - 1)] = fast_e[i - (slow - fast)] - slow_e[i];
  const Series sig = indicators::ema(line, signal);
  // For 12, 26, 9 outputs start at 26 + 9 - 2 = 33, the first bar with signal values of the line
  // behind it.
  for (std::size_t i = slow + signal - 2; i < n; ++i) {
    const double m = line[i - (slow - 1)];
    const double s = sig[i - (slow - 1)];
    // Where either value is NaN, all three outputs at i stay NaN together.
    if (std::isnan(m) || std::isnan(s)) continue;
    r.macd[i] = m;
    r.signal[i] = s;
    r.histogram[i] = m - s;
  }
  return r;
}

}  // namespace literal

// ---- windowed and folded kernels against the definitions -----------------------

using Outputs = std::vector<Series>;
using Run = std::function<Outputs(const Bars&)>;

// A named pair of runs over the same bars, one through the kernel and one through the literal
// definition, each returning its outputs in the same order.
struct KernelCase {
  std::string name;
  Run kernel;
  Run reference;
};

// Flattens each result type into its series in a fixed order, so kernel and reference outputs
// compare by position.
Outputs of(BandsResult r) { return {r.upper, r.middle, r.lower}; }
Outputs of(StochResult r) { return {r.k, r.d}; }
Outputs of(MacdResult r) { return {r.macd, r.signal, r.histogram}; }
Outputs of(Series s) { return {s}; }

std::vector<KernelCase> kernel_cases() {
  std::vector<KernelCase> cases;
  auto add = [&](std::string name, Run kernel, Run reference) {
    cases.push_back({std::move(name), std::move(kernel), std::move(reference)});
  };
  // Periods that are and are not powers of two, and the smallest of each kernel.
  for (std::size_t p : {1, 2, 16, 20}) {
    // Period 1 gives windows of one bar, so the deviation is zero and all three bands equal the
    // close average.
    add("bbands_" + std::to_string(p),
        [p](const Bars& b) { return of(bbands(b.close, p, 2.0, 1.5)); },
        [p](const Bars& b) { return of(literal::bbands(b.close, p, 2.0, 1.5)); });
  }
  // Willr and cci need at least two bars, so 2 is their smallest period.
  for (std::size_t p : {2, 14, 33}) {
    add("willr_" + std::to_string(p),
        [p](const Bars& b) { return of(willr(b.high, b.low, b.close, p)); },
        [p](const Bars& b) { return of(literal::willr(b, p)); });
    add("cci_" + std::to_string(p),
        [p](const Bars& b) { return of(cci(b.high, b.low, b.close, p)); },
        [p](const Bars& b) { return of(literal::cci(b, p)); });
  }
  struct Three {
    std::size_t a, b, c;
  };
  // For stoch the triple is fastk, slowk, slowd; for stochrsi it is timeperiod, fastk, fastd;
  // stochf uses only a and c.
  for (Three t : {Three{5, 3, 3}, Three{1, 1, 1}, Three{14, 1, 9}, Three{3, 12, 2}}) {
    const std::string tag = std::to_string(t.a) + "_" + std::to_string(t.b) + "_" +
                            std::to_string(t.c);
    add("stoch_" + tag,
        [t](const Bars& b) { return of(stoch(b.high, b.low, b.close, t.a, t.b, t.c)); },
        [t](const Bars& b) { return of(literal::stoch(b, t.a, t.b, t.c)); });
    add("stochf_" + tag, [t](const Bars& b) { return of(stochf(b.high, b.low, b.close, t.a, t.c)); },
        [t](const Bars& b) { return of(literal::stochf(b, t.a, t.c)); });
    add("stochrsi_" + tag, [t](const Bars& b) { return of(stochrsi(b.close, t.a, t.b, t.c)); },
        [t](const Bars& b) { return of(literal::stochrsi(b.close, t.a, t.b, t.c)); });
  }
  // The second triple permutes the first, and the sort inside the reference should give the same
  // values.
  for (Three t : {Three{7, 14, 28}, Three{28, 7, 14}, Three{1, 1, 1}, Three{5, 2, 2}}) {
    add("ultosc_" + std::to_string(t.a) + "_" + std::to_string(t.b) + "_" + std::to_string(t.c),
        [t](const Bars& b) { return of(ultosc(b.high, b.low, b.close, t.a, t.b, t.c)); },
        [t](const Bars& b) { return of(literal::ultosc(b, t.a, t.b, t.c)); });
  }
  // 25, 26, 30 puts fast one below slow and makes signal longer than slow.
  for (Three t : {Three{12, 26, 9}, Three{1, 2, 1}, Three{25, 26, 30}}) {
    add("macd_" + std::to_string(t.a) + "_" + std::to_string(t.b) + "_" + std::to_string(t.c),
        [t](const Bars& b) { return of(macd(b.close, t.a, t.b, t.c)); },
        [t](const Bars& b) { return of(literal::macd(b.close, t.a, t.b, t.c)); });
  }
  return cases;
}

// Lengths around the lane-group and chunk boundaries, and a few bars only.
constexpr std::size_t kLengths[] = {3, 12, 37, 4096 + 40, 3 * 4096 + 5};

// Each parameter is a case, a series length and a data variant.
class KernelMatchesDefinition
    : public ::testing::TestWithParam<std::tuple<KernelCase, std::size_t, Data>> {};

TEST_P(KernelMatchesDefinition, BitForBit) {
  const auto& [c, n, data] = GetParam();
  // The seed follows the length, so each length gets its own walk, but clean and hostile runs of
  // one length start from the same walk.
  const Bars bars = make_bars(n, 17 + n, data);
  const Outputs got = c.kernel(bars);
  const Outputs want = c.reference(bars);
  // Both sides must give the same number of outputs before they are compared in pairs.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_TRUE(same_bits(got[k], want[k])) << "output " << k;
  }
}

// Every case runs at all five lengths, once with clean and once with hostile data.
INSTANTIATE_TEST_SUITE_P(
    Windowed, KernelMatchesDefinition,
    ::testing::Combine(::testing::ValuesIn(kernel_cases()), ::testing::ValuesIn(kLengths),
                       ::testing::Values(Data::kClean, Data::kHostile)),
    [](const auto& info) {
      // Names such as macd_12_26_9_n37_hostile.
      const std::string hostile = std::get<2>(info.param) == Data::kHostile ? "_hostile" : "";
      return std::get<0>(info.param).name + "_n" + std::to_string(std::get<1>(info.param)) +
             hostile;
    });

// ---- panels: every column is the single-series kernel's result -------------------

struct Panel {
  // Row-major flat layout: the value at row t of column j is at t * names + j.
  std::size_t rows, names;
  Series high, low, close;
  // Copies column j out of a flat panel series into a series of rows values.
  Series column(const Series& flat, std::size_t j) const {
    Series c(rows);
    for (std::size_t t = 0; t < rows; ++t) c[t] = flat[t * names + j];
    return c;
  }
};

// Columns from different seeds; column 1 is hostile and starts with a NaN.
Panel make_panel(std::size_t rows, std::size_t names) {
  Panel p{rows, names, Series(rows * names), Series(rows * names), Series(rows * names)};
  for (std::size_t j = 0; j < names; ++j) {
    // Seeds 100 + j give each column its own walk. Only column 1 is hostile, so panels with a
    // single name hold clean data only.
    Bars b = make_bars(rows, 100 + j, j == 1 ? Data::kHostile : Data::kClean);
    // A NaN in the very first close of column 1.
    if (j == 1) b.close[0] = kNaN;
    for (std::size_t t = 0; t < rows; ++t) {
      p.high[t * names + j] = b.high[t];
      p.low[t * names + j] = b.low[t];
      p.close[t * names + j] = b.close[t];
    }
  }
  return p;
}

class PanelColumns : public ::testing::TestWithParam<std::size_t> {
 protected:
  // Checks each column of a flat panel result against the single-series function applied to that
  // column's high, low and close.
  void expect_columns(const std::string& what, const Series& flat,
                      const std::function<Series(const Series& h, const Series& l,
                                                 const Series& c)>& single) {
    for (std::size_t j = 0; j < panel_.names; ++j) {
      EXPECT_TRUE(same_bits(panel_.column(flat, j),
                            single(panel_.column(panel_.high, j), panel_.column(panel_.low, j),
                                   panel_.column(panel_.close, j))))
          << what << " column " << j;
    }
  }
  // 260 rows; the parameter sets the number of columns.
  Panel panel_ = make_panel(260, GetParam());
};

TEST_P(PanelColumns, EqualSingleSeriesKernels) {
  const Panel& p = panel_;
  const std::size_t m = p.names;
  for (std::size_t period : {1, 14, 30}) {
    const std::string at = " period " + std::to_string(period);
    expect_columns("sma" + at, sma_panel(p.close, m, period),
                   [&](auto&, auto&, auto& c) { return sma(c, period); });
    expect_columns("ema" + at, ema_panel(p.close, m, period),
                   [&](auto&, auto&, auto& c) { return ema(c, period); });
    // The by-column panel versions must also match the single-series results bit for bit.
    expect_columns("sma by column" + at, sma_panel_by_column(p.close, m, period),
                   [&](auto&, auto&, auto& c) { return sma(c, period); });
    expect_columns("ema by column" + at, ema_panel_by_column(p.close, m, period),
                   [&](auto&, auto&, auto& c) { return ema(c, period); });
    expect_columns("rsi" + at, rsi_panel(p.close, m, period),
                   [&](auto&, auto&, auto& c) { return rsi(c, period); });
    // The panel ATR is compared with wilder_atr on each column.
    expect_columns("atr" + at, atr_panel(p.high, p.low, p.close, m, period),
                   [&](auto& h, auto& l, auto& c) { return wilder_atr(h, l, c, period); });
    const BandsResult bands = bbands_panel(p.close, m, period, 2.0, 1.5);
    expect_columns("bbands upper" + at, bands.upper,
                   [&](auto&, auto&, auto& c) { return bbands(c, period, 2.0, 1.5).upper; });
    expect_columns("bbands middle" + at, bands.middle,
                   [&](auto&, auto&, auto& c) { return bbands(c, period, 2.0, 1.5).middle; });
    expect_columns("bbands lower" + at, bands.lower,
                   [&](auto&, auto&, auto& c) { return bbands(c, period, 2.0, 1.5).lower; });
  }
  // 5, 35, 5 gives a slow period well above the fast one.
  for (auto [fast, slow, signal] : {std::tuple<std::size_t, std::size_t, std::size_t>{12, 26, 9},
                                    {1, 2, 1}, {5, 35, 5}}) {
    const MacdResult r = macd_panel(p.close, m, fast, slow, signal);
    expect_columns("macd line", r.macd,
                   [&](auto&, auto&, auto& c) { return macd(c, fast, slow, signal).macd; });
    expect_columns("macd signal", r.signal,
                   [&](auto&, auto&, auto& c) { return macd(c, fast, slow, signal).signal; });
    expect_columns("macd histogram", r.histogram, [&](auto&, auto&, auto& c) {
      return macd(c, fast, slow, signal).histogram;
    });
  }
}

// One column, fewer columns than a lane group, and more than two lane groups.
INSTANTIATE_TEST_SUITE_P(Names, PanelColumns, ::testing::Values(1, 5, 19));

// ---- bounds on hostile arguments -------------------------------------------------

TEST(StochasticInputs, ShortHighOrLowGivesNaNAndLongerOnesAreCutToClose) {
  const Bars b = make_bars(64, 5, Data::kClean);
  // A high series one bar shorter than low and close.
  const Series short_high(b.high.begin(), b.high.end() - 1);
  // A mismatched high or low gives all NaN outputs.
  EXPECT_TRUE(all_nan(stoch(short_high, b.low, b.close, 5, 3, 3).k));
  EXPECT_TRUE(all_nan(stochf(b.high, short_high, b.close, 5, 3).d));

  // Close is ten bars shorter; full-length high and low must give the same result as high and low
  // cut to close's length.
  const Series close(b.close.begin(), b.close.end() - 10);
  const Series cut_high(b.high.begin(), b.high.end() - 10);
  const Series cut_low(b.low.begin(), b.low.end() - 10);
  EXPECT_TRUE(same_bits(stoch(b.high, b.low, close, 5, 3, 3).d,
                        stoch(cut_high, cut_low, close, 5, 3, 3).d));
  EXPECT_TRUE(same_bits(stochf(b.high, b.low, close, 5, 3).k,
                        stochf(cut_high, cut_low, close, 5, 3).k));
}

// A first index formed from a huge period must saturate, not wrap to a small
// index that reads before the start of the series.
TEST(HugePeriods, GiveAllNaNInsteadOfWrapping) {
  const Bars b = make_bars(50, 9, Data::kClean);
  // Each entry puts one huge period into an otherwise valid call. The macd panel entry reads the
  // 50 closes as 25 rows of 2 columns.
  const std::vector<std::pair<std::string, Outputs>> results = {
      {"stoch slowk", of(stoch(b.high, b.low, b.close, 5, kHuge, 3))},
      {"stoch slowd", of(stoch(b.high, b.low, b.close, 5, 3, kHuge))},
      {"stoch both", of(stoch(b.high, b.low, b.close, 3, kHuge, kHuge))},
      {"stochf fastd", of(stochf(b.high, b.low, b.close, 5, kHuge))},
      {"stochrsi timeperiod", of(stochrsi(b.close, kHuge, 2, 1))},
      {"stochrsi fastk", of(stochrsi(b.close, 14, kHuge, 2))},
      {"stochrsi fastd", of(stochrsi(b.close, 14, 5, kHuge))},
      {"macd signal", of(macd(b.close, 12, 26, kHuge))},
      {"macd slow", of(macd(b.close, 12, kHuge, 9))},
      {"macd panel signal", of(macd_panel(b.close, 2, 3, 5, kHuge))},
      {"bbands", of(bbands(b.close, kHuge, 2.0, 2.0))},
      {"cci", of(cci(b.high, b.low, b.close, kHuge))},
      {"willr", of(willr(b.high, b.low, b.close, kHuge))},
      {"ultosc", of(ultosc(b.high, b.low, b.close, 1, 2, kHuge))},
  };
  // Every output keeps the input's length and holds only NaN.
  for (const auto& [what, outputs] : results) {
    for (const Series& s : outputs) {
      EXPECT_EQ(s.size(), b.close.size()) << what;
      EXPECT_TRUE(all_nan(s)) << what;
    }
  }
}

}  // namespace
}  // namespace tessarin::indicators
