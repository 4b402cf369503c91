// The Python indicator functions: one module function per single-series
// kernel, the panel functions (indicators_panel.cc) and the indicator
// catalogue. Every function converts its arguments in parameter order, calls
// one kernel and returns lists of float; bad periods, short series and unequal
// lengths are NaN (or empty) results of the kernel, never exceptions.
#include <Python.h>

#include <cstdint>

#include "bind/bind.h"
#include "indicators/catalogue.h"
#include "indicators/directional.h"
#include "indicators/momentum.h"
#include "indicators/moving_average.h"
#include "indicators/oscillator.h"
#include "indicators/stochastic.h"
#include "indicators/volatility.h"
#include "indicators/volume.h"
#include "indicators_panel.h"
#include "registry.h"

namespace tessarin::python {
namespace {

namespace ind = tessarin::indicators;
using bind::FloatSeries;
using ind::Series;
using ind::SeriesView;

// ---- shared shapes ----------------------------------------------------------------

using CloseKernel = Series (*)(SeriesView, std::size_t);
using BarKernel = Series (*)(SeriesView, SeriesView, SeriesView, std::size_t);

// (close, period)
template <CloseKernel Kernel>
Series close_period(const FloatSeries& close, uint64_t period) {
  // Kernel is a template argument, so each use (sma, ema, rsi, mom, roc, rocp, rocr) is its own
  // plain function that bind::function can register. The period arrives as uint64_t and is handed
  // to the kernel's std::size_t parameter unchanged.
  return Kernel(close.span(), period);
}

// (high, low, close, period)
template <BarKernel Kernel>
Series bars_period(const FloatSeries& high, const FloatSeries& low, const FloatSeries& close, uint64_t period) {
  // One instantiation serves each of wilder_atr, plus_di, minus_di, dx, adx, cci, willr and natr.
  // The three spans go to the kernel in high, low, close order with no length check here; the
  // kernel alone decides how unequal lengths come out.
  return Kernel(high.span(), low.span(), close.span(), period);
}

// Shared by stoch, stochf and stochrsi: the tuple holds k first and d second, and that is the
// order Python callers unpack.
PyObject* stoch_pair(const ind::StochResult& r) { return bind::tuple_of(r.k, r.d); }

// ---- moving averages --------------------------------------------------------------

PyObject* macd(const FloatSeries& close, uint64_t fast, uint64_t slow, uint64_t signal) {
  // fast, slow and signal go through in argument order without any checks or reordering, so
  // whatever the kernel does with odd period combinations reaches Python unchanged.
  const ind::MacdResult r = ind::macd(close.span(), fast, slow, signal);
  // The tuple order (macd, signal, histogram) must match the docstring's (macd_line, signal_line,
  // histogram) unpacking.
  return bind::tuple_of(r.macd, r.signal, r.histogram);
}

using BandsKernel = ind::BandsResult (*)(SeriesView, std::size_t, double, double);

// py_bbands and py_bollinger: one body, each calling its own kernel name.
template <BandsKernel Kernel>
PyObject* bands(const FloatSeries& close, uint64_t period, double up, double down) {
  // up and down are the multipliers above and below the middle band, passed in the order of the
  // Python signature (num_std_up, num_std_dn).
  const ind::BandsResult r = Kernel(close.span(), period, up, down);
  // The order upper, middle, lower is what kBbandsDoc documents; reordering it would silently swap
  // bands for callers that unpack the tuple.
  return bind::tuple_of(r.upper, r.middle, r.lower);
}

// ---- true range -------------------------------------------------------------------

Series trange(const FloatSeries& high, const FloatSeries& low, const FloatSeries& close) {
  // Takes no period, so it cannot use bars_period and needs its own wrapper.
  return ind::trange(high.span(), low.span(), close.span());
}

// ---- oscillators ------------------------------------------------------------------

PyObject* stoch(const FloatSeries& high, const FloatSeries& low, const FloatSeries& close, uint64_t fastk,
                uint64_t slowk, uint64_t slowd) {
  // The three periods go to the kernel in the order of kStochSig: fastk_period, slowk_period,
  // slowd_period.
  return stoch_pair(ind::stoch(high.span(), low.span(), close.span(), fastk, slowk, slowd));
}

// The fast variant takes two periods instead of three, so it has its own wrapper even though it
// shares stoch_pair.
PyObject* stochf(const FloatSeries& high, const FloatSeries& low, const FloatSeries& close, uint64_t fastk,
                 uint64_t fastd) {
  // fastk and fastd are forwarded in signature order; the result is packed exactly as for stoch.
  return stoch_pair(ind::stochf(high.span(), low.span(), close.span(), fastk, fastd));
}

// Reads only the close series; timeperiod comes first, as in kStochRsiSig, followed by the two
// stochastic periods.
PyObject* stochrsi(const FloatSeries& close, uint64_t timeperiod, uint64_t fastk, uint64_t fastd) {
  // Returns the same (k, d) tuple shape as the two price-bar stochastics.
  return stoch_pair(ind::stochrsi(close.span(), timeperiod, fastk, fastd));
}

// Three periods don't fit BarKernel's single period, so this wrapper spells out the call.
Series ultosc(const FloatSeries& high, const FloatSeries& low, const FloatSeries& close, uint64_t period1,
              uint64_t period2, uint64_t period3) {
  // period1, period2 and period3 are passed in the order of kUltoscSig.
  return ind::ultosc(high.span(), low.span(), close.span(), period1, period2, period3);
}

// ---- volume -----------------------------------------------------------------------

Series obv(const FloatSeries& close, const FloatSeries& volume) { return ind::obv(close.span(), volume.span()); }

// Four series and no period, so neither shared template fits this kernel.
Series ad(const FloatSeries& high, const FloatSeries& low, const FloatSeries& close, const FloatSeries& volume) {
  // volume is the fourth span, after the three price series, matching kAdSig.
  return ind::ad(high.span(), low.span(), close.span(), volume.span());
}

// Like ad, but with the fast and slow periods after the four series.
Series adosc(const FloatSeries& high, const FloatSeries& low, const FloatSeries& close, const FloatSeries& volume,
             uint64_t fast, uint64_t slow) {
  // fast comes before slow, as in kAdoscSig (fast_period=3, slow_period=10).
  return ind::adosc(high.span(), low.span(), close.span(), volume.span(), fast, slow);
}

// ---- catalogue --------------------------------------------------------------------

PyObject* catalogue_row(const ind::IndicatorMeta& row) {
  // The Ref owns the new dict, so it is dropped if a later step leaves by exception.
  bind::Ref dict = bind::Ref::steal(bind::check(PyDict_New()));
  // Each row becomes a dict with the same five keys, so Python callers can index every row the
  // same way.
  bind::set_item(dict.get(), "name", bind::to_py(row.name));
  bind::set_item(dict.get(), "category", bind::to_py(row.category));
  bind::set_item(dict.get(), "input_type", bind::to_py(row.input_type));
  bind::set_item(dict.get(), "core_fn", bind::to_py(row.core_fn));
  // has_parity is converted with the same to_py as the text fields; its Python type depends on the
  // type of IndicatorMeta::has_parity.
  bind::set_item(dict.get(), "has_parity", bind::to_py(row.has_parity));
  // Ownership passes to the caller; from here the Ref no longer releases the dict.
  return dict.release();
}

// Takes no arguments; its signature is kCatalogueSig.
PyObject* list_supported_indicators() {
  // One dict per catalogue entry, built by catalogue_row.
  return bind::list_of(ind::indicator_catalogue(), catalogue_row);
}

// ---- signatures and docstrings ----------------------------------------------------

constexpr char kSmaSig[] = "py_sma(close, period)";
// The short docstrings that follow are one-liners; only RSI, MACD, BBANDS and ATR carry full
// argument and example text.
constexpr char kSmaDoc[] = "Compute simple moving average.";
constexpr char kEmaSig[] = "py_ema(close, period)";
constexpr char kEmaDoc[] = "Compute exponential moving average.";

// The parameter is called period here, where TA-Lib calls it timeperiod; the docstring below
// spells out that mapping.
constexpr char kRsiSig[] = "py_rsi(close, period=14)";
constexpr char kRsiDoc[] =
    "Compute RSI (Relative Strength Index) using Wilder's smoothing.\n"
    "\n"
    "Drop-in replacement for TA-Lib's RSI, with the same argument order:\n"
    "talib.RSI(close, timeperiod) becomes tessarin.py_rsi(close, period).\n"
    "The first `period` values are NaN, as in TA-Lib.\n"
    "\n"
    "Args:\n"
    "    close: closing prices (list, tuple or 1-D NumPy array of numbers).\n"
    "    period: smoothing period (default 14).\n"
    "\n"
    "Returns:\n"
    "    list of float, as long as `close`.\n"
    "\n"
    "Example:\n"
    "    >>> import tessarin\n"
    "    >>> tessarin.py_rsi([1.0, 2.0, 3.0, 2.0], period=2)\n"
    "    [nan, nan, 100.0, 50.0]";

// The Python parameter names fast_period, slow_period and signal_period map in order to the C++
// parameters fast, slow and signal of macd.
constexpr char kMacdSig[] = "py_macd(close, fast_period=12, slow_period=26, signal_period=9)";
constexpr char kMacdDoc[] =
    "Compute MACD (Moving Average Convergence Divergence).\n"
    "\n"
    "Drop-in replacement for TA-Lib's MACD, with the same argument order:\n"
    "talib.MACD(close, fastperiod, slowperiod, signalperiod) becomes\n"
    "tessarin.py_macd(close, fast_period, slow_period, signal_period).\n"
    "All three outputs start at index slow_period + signal_period - 2, as in\n"
    "TA-Lib. The periods are not swapped: fast_period >= slow_period gives NaN.\n"
    "\n"
    "Args:\n"
    "    close: closing prices (list, tuple or 1-D NumPy array of numbers).\n"
    "    fast_period: period of the fast exponential average (default 12).\n"
    "    slow_period: period of the slow exponential average (default 26).\n"
    "    signal_period: period of the signal line's average (default 9).\n"
    "\n"
    "Returns:\n"
    "    tuple (macd_line, signal_line, histogram) of lists of float, each as\n"
    "    long as `close`.\n"
    "\n"
    "Example:\n"
    "    >>> import tessarin\n"
    "    >>> macd_line, signal_line, histogram = tessarin.py_macd(\n"
    "    ...     [1.0, 2.0, 3.0, 4.0, 5.0, 6.0], 2, 3, 2)\n"
    "    >>> macd_line\n"
    "    [nan, nan, nan, 0.5, 0.5, 0.5]\n"
    "    >>> histogram\n"
    "    [nan, nan, nan, 0.0, 0.0, 0.0]";

// num_std_up and num_std_dn map in order to the up and down parameters of bands.
constexpr char kBbandsSig[] = "py_bbands(close, period=20, num_std_up=2.0, num_std_dn=2.0)";
constexpr char kBbandsDoc[] =
    "Compute Bollinger Bands (SMA +/- k * standard deviation).\n"
    "\n"
    "Drop-in replacement for TA-Lib's BBANDS with its simple moving average,\n"
    "with the same argument order: talib.BBANDS(close, timeperiod, nbdevup,\n"
    "nbdevdn) becomes tessarin.py_bbands(close, period, num_std_up, num_std_dn).\n"
    "The deviation is the population standard deviation of the window; the\n"
    "first `period - 1` values are NaN, as in TA-Lib.\n"
    "\n"
    "Args:\n"
    "    close: closing prices (list, tuple or 1-D NumPy array of numbers).\n"
    "    period: window of the average and the deviation (default 20).\n"
    "    num_std_up: deviations above the average (default 2.0).\n"
    "    num_std_dn: deviations below the average (default 2.0).\n"
    "\n"
    "Returns:\n"
    "    tuple (upper_band, middle_band, lower_band) of lists of float, each as\n"
    "    long as `close`.\n"
    "\n"
    "Example:\n"
    "    >>> import tessarin\n"
    "    >>> tessarin.py_bbands([1.0, 2.0, 3.0], period=2)\n"
    "    ([nan, 2.5, 3.5], [nan, 1.5, 2.5], [nan, 0.5, 1.5])";
// Same signature and defaults as py_bbands, but the table binds it to bands<ind::bollinger>, a
// separate kernel instantiation.
constexpr char kBollingerSig[] = "py_bollinger(close, period=20, num_std_up=2.0, num_std_dn=2.0)";
constexpr char kBollingerDoc[] = "Explicit Bollinger Bands alias.";

constexpr char kAtrSig[] = "py_atr(high, low, close, period=14)";
constexpr char kAtrDoc[] =
    "Compute ATR (Average True Range) using Wilder's smoothing.\n"
    "\n"
    "Drop-in replacement for TA-Lib's ATR, with the same argument order:\n"
    "talib.ATR(high, low, close, timeperiod) becomes\n"
    "tessarin.py_atr(high, low, close, period). The first `period` values are\n"
    "NaN, as in TA-Lib; the first bar's range is never used.\n"
    "\n"
    "Args:\n"
    "    high, low, close: bar prices of equal length (lists, tuples or 1-D\n"
    "        NumPy arrays of numbers).\n"
    "    period: smoothing period (default 14).\n"
    "\n"
    "Returns:\n"
    "    list of float, as long as `high`.\n"
    "\n"
    "Example:\n"
    "    >>> import tessarin\n"
    "    >>> tessarin.py_atr([2.0, 3.0, 4.0, 6.0], [1.0, 1.0, 2.0, 4.0],\n"
    "    ...                 [1.5, 2.0, 3.0, 5.0], period=2)\n"
    "    [nan, nan, 2.0, 2.5]";
// The table binds this to the same bars_period<ind::wilder_atr> instantiation as py_atr, so the
// two functions differ only in name and docstring.
constexpr char kWilderAtrSig[] = "py_wilder_atr(high, low, close, period=14)";
constexpr char kWilderAtrDoc[] = "Explicit Wilder ATR alias for callers distinguishing ATR variants.";
// Bound through bars_period, so it takes the same (high, low, close, period) shape as ATR.
constexpr char kNatrSig[] = "py_natr(high, low, close, period=14)";
constexpr char kNatrDoc[] = "Normalized Average True Range.";
// The only price-bar signature with no period argument.
constexpr char kTrangeSig[] = "py_trange(high, low, close)";
constexpr char kTrangeDoc[] = "True Range (unsmoothed).";

// Parameter names match the C++ parameters fastk, slowk and slowd in order.
constexpr char kStochSig[] =
    "py_stoch(high, low, close, fastk_period=5, slowk_period=3, slowd_period=3)";
constexpr char kStochDoc[] = "Stochastic oscillator (slow %K and %D).";
constexpr char kStochfSig[] = "py_stochf(high, low, close, fastk_period=5, fastd_period=3)";
constexpr char kStochfDoc[] = "Fast stochastic oscillator.";
// timeperiod is the period of the underlying RSI; fastk_period and fastd_period belong to the
// stochastic step.
constexpr char kStochRsiSig[] = "py_stochrsi(close, timeperiod=14, fastk_period=5, fastd_period=3)";
constexpr char kStochRsiDoc[] = "Stochastic RSI.";

constexpr char kPlusDiSig[] = "py_plus_di(high, low, close, period=14)";
constexpr char kPlusDiDoc[] = "Plus Directional Indicator.";
constexpr char kMinusDiSig[] = "py_minus_di(high, low, close, period=14)";
constexpr char kMinusDiDoc[] = "Minus Directional Indicator.";
constexpr char kDxSig[] = "py_dx(high, low, close, period=14)";
constexpr char kDxDoc[] = "Directional Movement Index.";
constexpr char kAdxSig[] = "py_adx(high, low, close, period=14)";
constexpr char kAdxDoc[] = "Average Directional Movement Index.";
constexpr char kCciSig[] = "py_cci(high, low, close, period=14)";
constexpr char kCciDoc[] = "Commodity Channel Index.";
constexpr char kWillrSig[] = "py_willr(high, low, close, period=14)";
constexpr char kWillrDoc[] = "Williams' %R.";
// Three periods, in the order the ultosc wrapper forwards them.
constexpr char kUltoscSig[] = "py_ultosc(high, low, close, period1=7, period2=14, period3=28)";
constexpr char kUltoscDoc[] = "Ultimate Oscillator.";

// The four momentum and rate-of-change functions all go through close_period with a default period
// of 10.
constexpr char kMomSig[] = "py_mom(close, period=10)";
constexpr char kMomDoc[] = "Momentum.";
constexpr char kRocSig[] = "py_roc(close, period=10)";
constexpr char kRocDoc[] = "Rate of change (percent).";
constexpr char kRocpSig[] = "py_rocp(close, period=10)";
constexpr char kRocpDoc[] = "Rate of change (ratio).";
constexpr char kRocrSig[] = "py_rocr(close, period=10)";
constexpr char kRocrDoc[] = "Rate of change multiplier.";

// The only indicator here that reads volume without the high and low series.
constexpr char kObvSig[] = "py_obv(close, volume)";
constexpr char kObvDoc[] = "On Balance Volume.";
constexpr char kAdSig[] = "py_ad(high, low, close, volume)";
constexpr char kAdDoc[] = "Chaikin Accumulation/Distribution Line.";
// fast_period and slow_period follow the four series, in the order adosc forwards them.
constexpr char kAdoscSig[] = "py_adosc(high, low, close, volume, fast_period=3, slow_period=10)";
constexpr char kAdoscDoc[] = "Chaikin A/D Oscillator.";

// Takes no arguments; the list it returns comes from ind::indicator_catalogue.
constexpr char kCatalogueSig[] = "py_list_supported_indicators()";
constexpr char kCatalogueDoc[] = "List supported technical indicators with parity metadata.";

// Registration order is the module's public function order.
PyMethodDef kIndicatorFunctions[] = {
    bind::function<kSmaSig, close_period<ind::sma>, kSmaDoc>(),
    bind::function<kSmaPanelSig, sma_panel, kSmaPanelDoc>(),
    bind::function<kSmaPanelByColumnSig, sma_panel_by_column>(),
    bind::function<kEmaSig, close_period<ind::ema>, kEmaDoc>(),
    bind::function<kEmaPanelSig, ema_panel, kEmaPanelDoc>(),
    bind::function<kEmaPanelByColumnSig, ema_panel_by_column>(),
    bind::function<kRsiSig, close_period<ind::rsi>, kRsiDoc>(),
    bind::function<kRsiPanelSig, rsi_panel>(),
    bind::function<kMacdSig, macd, kMacdDoc>(),
    bind::function<kMacdPanelSig, macd_panel>(),
    bind::function<kBbandsSig, bands<ind::bbands>, kBbandsDoc>(),
    bind::function<kBbandsPanelSig, bbands_panel>(),
    bind::function<kBollingerSig, bands<ind::bollinger>, kBollingerDoc>(),
    bind::function<kAtrSig, bars_period<ind::wilder_atr>, kAtrDoc>(),
    bind::function<kAtrPanelSig, atr_panel>(),
    bind::function<kWilderAtrSig, bars_period<ind::wilder_atr>, kWilderAtrDoc>(),
    bind::function<kStochSig, stoch, kStochDoc>(),
    bind::function<kStochfSig, stochf, kStochfDoc>(),
    bind::function<kStochRsiSig, stochrsi, kStochRsiDoc>(),
    bind::function<kPlusDiSig, bars_period<ind::plus_di>, kPlusDiDoc>(),
    bind::function<kMinusDiSig, bars_period<ind::minus_di>, kMinusDiDoc>(),
    bind::function<kDxSig, bars_period<ind::dx>, kDxDoc>(),
    bind::function<kAdxSig, bars_period<ind::adx>, kAdxDoc>(),
    bind::function<kCciSig, bars_period<ind::cci>, kCciDoc>(),
    bind::function<kWillrSig, bars_period<ind::willr>, kWillrDoc>(),
    bind::function<kUltoscSig, ultosc, kUltoscDoc>(),
    bind::function<kMomSig, close_period<ind::mom>, kMomDoc>(),
    bind::function<kRocSig, close_period<ind::roc>, kRocDoc>(),
    bind::function<kRocpSig, close_period<ind::rocp>, kRocpDoc>(),
    bind::function<kRocrSig, close_period<ind::rocr>, kRocrDoc>(),
    bind::function<kObvSig, obv, kObvDoc>(),
    bind::function<kAdSig, ad, kAdDoc>(),
    bind::function<kAdoscSig, adosc, kAdoscDoc>(),
    bind::function<kNatrSig, bars_period<ind::natr>, kNatrDoc>(),
    bind::function<kTrangeSig, trange, kTrangeDoc>(),
    bind::function<kCatalogueSig, list_supported_indicators, kCatalogueDoc>(),
    bind::kEndMethods,
};

}  // namespace

// Adds every entry of kIndicatorFunctions to the module, in table order, so the panel functions
// from indicators_panel.cc sit next to their single-series forms.
int add_indicator_functions(PyObject* module) {
  // PyModule_AddFunctions returns 0 on success and -1 with an exception set, which is the result
  // exec_module checks.
  return PyModule_AddFunctions(module, kIndicatorFunctions);
}

}  // namespace tessarin::python
