// The Python Monte Carlo valuation: the MonteCarloResult class and the two
// entry points, one drawing its normals natively (ChaCha20), one asking NumPy's
// default generator for them so that prices match a NumPy model draw for draw.
// Both apply the same path formulas and summary.
//
// NumPy is imported when a call needs it (the parity draws, terminal_prices),
// never at module import: it is not a dependency of the module itself.
#include <Python.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "bind/bind.h"
#include "format.h"
#include "registry.h"
#include "scenarios/monte_carlo_result.h"
#include "scenarios/path_models.h"
#include "scenarios/valuation.h"
#include "text_template.h"

namespace tessarin::python {
namespace {

using bind::check;
using bind::getter;
using bind::member;
using bind::Ref;
using scenarios::MonteCarloResult;

// ---- arguments ----------------------------------------------------------------------

constexpr char kSimpleVersion[] = "simple";
// Used when macro_shock_mean is not given; the text signature shows its default as ... and the
// model docstring states -0.03.
constexpr double kMacroShockMean = -0.03;

// The seed stays outside McInputs because the two sources use it differently: native converts it
// to an unsigned stream seed, parity hands it to NumPy unchanged.
struct Call {
  scenarios::McInputs in;
  std::optional<int64_t> seed;
};

// The arguments of both entry points, in text-signature order; the seed stays
// signed here (the parity source hands it to NumPy as given).
template <PyObject* (*Run)(const Call&)>
PyObject* valuation(std::string_view ticker, double current_price, std::string_view version, int64_t n_paths,
                    double horizon, std::optional<int64_t> seed, double expected_annual_return, double annual_vol,
                    double growth_mean, double growth_sd, double margin_mean, double margin_sd, double multiple_mean,
                    double multiple_sd, bind::Maybe<double> macro_mean, double macro_sd, double bear_skew_factor,
                    double hurdle_rate, std::optional<double> bull_price, std::optional<double> bear_price) {
  // Both entry points share this argument handling; only Run, fixed per table entry at compile
  // time, differs.
  Call c;
  scenarios::McInputs& in = c.in;
  in.ticker = std::string(ticker);
  in.current_price = current_price;
  // Only the exact text "simple" picks the GBM model; any other value, including "Simple", selects
  // the advanced one.
  in.advanced = version != kSimpleVersion;
  in.n_paths = n_paths;
  in.horizon = horizon;
  c.seed = seed;
  in.expected_annual_return = expected_annual_return;
  in.annual_vol = annual_vol;
  in.growth = {growth_mean, growth_sd};
  in.margin = {margin_mean, margin_sd};
  in.multiple = {multiple_mean, multiple_sd};
  // macro_mean may be absent; the other driver means and deviations are copied as given.
  in.macro = {macro_mean.value_or(kMacroShockMean), macro_sd};
  in.bear_skew_factor = bear_skew_factor;
  in.hurdle_rate = hurdle_rate;
  in.bull_price = bull_price;
  in.bear_price = bear_price;
  return Run(c);
}

// ---- native source --------------------------------------------------------------------

PyObject* valuation_native(const Call& c) {
  // A copy, because the seed is written into the inputs and c is const.
  scenarios::McInputs in = c.in;
  // A negative seed names the stream of its 64-bit pattern.
  in.seed = c.seed ? static_cast<uint64_t>(*c.seed) : scenarios::nondeterministic_mc_seed();
  // Invalid inputs come back as an error that value_or_raise raises; otherwise the result is
  // wrapped as a MonteCarloResult object.
  return bind::wrap<MonteCarloResult>(bind::value_or_raise(scenarios::monte_carlo_stock_valuation(in)));
}

// ---- parity source --------------------------------------------------------------------

Ref call_method(PyObject* obj, const char* name, std::initializer_list<PyObject*> args) {
  // Looks up the attribute, calls it with the given positional arguments through vectorcall, and
  // raises through check if either step fails; the arguments are borrowed, so callers keep them
  // alive for the call.
  Ref method = Ref::steal(check(PyObject_GetAttrString(obj, name)));
  std::vector<PyObject*> argv(args);
  return Ref::steal(check(PyObject_Vectorcall(method.get(), argv.data(), argv.size(), nullptr)));
}

Ref py_float(double v) { return Ref::steal(bind::to_py(v)); }

// asarray, astype("float64"), ravel, then the float64 buffer, viewed in place
// (the series holds the array). A result of another length than the paths
// asked for is refused, so no price is read past the draws NumPy returned.
bind::FloatSeries draws_as_floats(PyObject* numpy, PyObject* draws, int64_t n_paths) {
  // Each step is a NumPy call, so the draws may be any array-like NumPy accepts; ravel flattens a
  // shaped result before its length is compared.
  Ref array = call_method(numpy, "asarray", {draws});
  Ref dtype = Ref::steal(check(PyUnicode_FromString("float64")));
  Ref typed = call_method(array.get(), "astype", {dtype.get()});
  Ref flat = call_method(typed.get(), "ravel", {});
  bind::FloatSeries values = bind::FloatSeries::from(flat.get(), "draws");
  // With n_paths 5000 and 4999 values back, this raises ValueError "expected 5000 draws from
  // numpy, got 4999".
  if (values.size() != static_cast<uint64_t>(n_paths)) {
    bind::raise(PyExc_ValueError, "expected " + std::to_string(n_paths) + " draws from numpy, got " +
                                      std::to_string(values.size()));
  }
  return values;
}

PyObject* valuation_parity(const Call& c) {
  const scenarios::McInputs& in = c.in;
  // Inputs are validated before NumPy is imported, so bad arguments raise ValueError even where
  // NumPy is missing, and no generator is created for them.
  bind::value_or_raise(scenarios::validate_mc_inputs(in.n_paths, in.current_price, in.horizon, in.annual_vol));
  Ref numpy = Ref::steal(check(PyImport_ImportModule("numpy")));
  Ref random = Ref::steal(check(PyObject_GetAttrString(numpy.get(), "random")));
  Ref rng;
  // A given seed, negative or not, is passed to default_rng as a Python int; without one,
  // default_rng() is called with no argument and seeds itself from fresh entropy.
  if (c.seed) {
    Ref seed = Ref::steal(bind::to_py(*c.seed));
    rng = call_method(random.get(), "default_rng", {seed.get()});
  } else {
    rng = call_method(random.get(), "default_rng", {});
  }

  std::vector<double> prices;
  // With zero paths no draw is requested, and prices stays empty for assemble_result.
  if (in.n_paths > 0) {
    Ref n = Ref::steal(bind::to_py(in.n_paths));
    // Every call draws n values from the same generator, so the order of the calls below decides
    // which draws each driver gets; reordering them would break the draw-for-draw match.
    auto normal = [&](double mean, double sd) {
      Ref loc = py_float(mean);
      Ref scale = py_float(sd);
      Ref draws = call_method(rng.get(), "normal", {loc.get(), scale.get(), n.get()});
      return draws_as_floats(numpy.get(), draws.get(), in.n_paths);
    };
    if (in.advanced) {
      const bind::FloatSeries growth = normal(in.growth.mean, in.growth.sd);
      const bind::FloatSeries margin = normal(in.margin.mean, in.margin.sd);
      const bind::FloatSeries multiple = normal(in.multiple.mean, in.multiple.sd);
      const bind::FloatSeries macro = normal(in.macro.mean, in.macro.sd);
      // The bear penalty is drawn with mean 0 and sd bear_skew_factor; NumPy raises for a negative
      // scale, as the parity docstring says.
      const bind::FloatSeries bear = normal(0.0, in.bear_skew_factor);
      // The spans view the NumPy buffers held by the FloatSeries locals, which live until the end
      // of this block, past the call.
      prices = scenarios::advanced_from_driver_batches(
          {growth.span(), margin.span(), multiple.span(), macro.span(), bear.span()}, in.current_price,
          in.horizon);
    } else {
      // The simple model draws with standard_normal(n_paths), as the parity docstring states, then
      // applies the GBM formula to each z.
      Ref draws = call_method(rng.get(), "standard_normal", {n.get()});
      const bind::FloatSeries z = draws_as_floats(numpy.get(), draws.get(), in.n_paths);
      prices = scenarios::simple_gbm_from_z(
          z.span(), {in.current_price, in.horizon, in.expected_annual_return, in.annual_vol});
    }
  }
  // The method label follows the same advanced flag that picked the draws.
  return bind::wrap<MonteCarloResult>(scenarios::assemble_result(
      in.ticker, in.advanced ? scenarios::kAdvancedMethod : scenarios::kSimpleGbmMethod, std::move(prices),
      in.n_paths, in.horizon, in.current_price, in.hurdle_rate, in.bull_price, in.bear_price));
}

// ---- MonteCarloResult -------------------------------------------------------------

// A new one-dimensional float64 NumPy array holding a copy of `values`.
PyObject* float64_array(std::span<const double> values) {
  // Creates an uninitialized float64 array of the right length, then fills it through a writable
  // C-contiguous buffer; 5000 prices copy 40000 bytes.
  Ref numpy = Ref::steal(check(PyImport_ImportModule("numpy")));
  Ref size = Ref::steal(check(PyLong_FromSize_t(values.size())));
  Ref dtype = Ref::steal(check(PyUnicode_FromString("float64")));
  Ref array = call_method(numpy.get(), "empty", {size.get(), dtype.get()});
  Py_buffer view;
  // A refused buffer request leaves a Python error set; throwing it lets array's Ref free the new
  // array.
  if (PyObject_GetBuffer(array.get(), &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) < 0) {
    throw bind::ErrorAlreadySet{};
  }
  // memcpy with a null pointer is undefined even for zero bytes, and an empty span may carry a
  // null data pointer.
  if (!values.empty()) std::memcpy(view.buf, values.data(), values.size() * sizeof(double));
  // The view is released before the array is returned, so no buffer export stays open on it.
  PyBuffer_Release(&view);
  return array.release();
}

// ticker and method come first, then one key per kSummaryEntries row, each read through that row's
// pointer to a member of the summary; each call builds a new dict.
PyObject* summary_dict(const MonteCarloResult& r) {
  Ref dict = Ref::steal(check(PyDict_New()));
  bind::set_item(dict.get(), "ticker", bind::to_py(r.ticker));
  bind::set_item(dict.get(), "method", bind::to_py(r.method));
  for (const scenarios::SummaryEntry& e : scenarios::kSummaryEntries) {
    bind::set_item(dict.get(), e.key, bind::to_py(r.summary.*e.field));
  }
  return dict.release();
}

std::string result_repr(const MonteCarloResult& r) {
  // n_paths in the repr is the number of stored terminal prices.
  return format_template("MonteCarloResult(ticker={:?}, method={:?}, n_paths={}, median_price={})", r.ticker, r.method,
                         r.terminal_prices.size(), r.median_price());
}

// Thin free functions over MonteCarloResult's own methods, given by name to the method table
// below.
double quantile(const MonteCarloResult& r, double q) { return r.quantile(q); }
double prob_above(const MonteCarloResult& r, double level) { return r.prob_above(level); }
std::vector<double> as_log_returns(const MonteCarloResult& r) { return r.as_log_returns(); }

constexpr char kQuantileSig[] = "quantile($self, q)";
// Example of the stated rule: with 5 prices and q 0.5 the index is floor(0.5 * 4) = 2, the middle
// sorted price.
constexpr char kQuantileDoc[] =
    "Nearest-rank quantile of the terminal prices: the sorted price at index\n"
    "floor(q * (n - 1)), the index clamped to the prices; no interpolation. 0.0\n"
    "for no paths.";
constexpr char kProbAboveSig[] = "prob_above($self, level)";
constexpr char kProbAboveDoc[] = "Share of terminal prices strictly above `level`; 0.0 for no paths.";
constexpr char kLogReturnsSig[] = "as_log_returns($self)";
constexpr char kLogReturnsDoc[] =
    "ln(price / current_price) for each terminal price, in path order (list of floats).";
constexpr char kToSummaryDictSig[] = "to_summary_dict($self)";
constexpr char kToSummaryDictDoc[] = "The summary as a new dict; equal to `summary`.";

// to_summary_dict and the summary attribute both call summary_dict, which is why the docstring can
// call them equal.
PyMethodDef kResultMethods[] = {
    bind::method<kQuantileSig, quantile, kQuantileDoc>(),
    bind::method<kProbAboveSig, prob_above, kProbAboveDoc>(),
    bind::method<kLogReturnsSig, as_log_returns, kLogReturnsDoc>(),
    bind::method<kToSummaryDictSig, summary_dict, kToSummaryDictDoc>(),
    bind::kEndMethods,
};

// terminal_prices builds and fills a new NumPy array on every read, importing NumPy there, so
// changing the array never alters the result.
PyGetSetDef kResultGetSet[] = {
    getter<[](const MonteCarloResult& r) { return std::string_view(r.ticker); }>("ticker"),
    getter<[](const MonteCarloResult& r) { return std::string_view(r.method); }>(
        "method", "\"Simple GBM\" or \"Advanced Multi-Driver\"."),
    getter<[](const MonteCarloResult& r) { return float64_array(r.terminal_prices); }>(
        "terminal_prices", "A new 1-D float64 NumPy array of the simulated prices, in path order."),
    getter<summary_dict>("summary", "\"ticker\", \"method\" and the summary statistics, as a new dict."),
    getter<[](const MonteCarloResult& r) { return r.mean_price(); }>("mean_price"),
    getter<[](const MonteCarloResult& r) { return r.median_price(); }>("median_price"),
    getter<[](const MonteCarloResult& r) { return r.p10_price(); }>("p10_price"),
    getter<[](const MonteCarloResult& r) { return r.p90_price(); }>("p90_price"),
    getter<[](const MonteCarloResult& r) { return r.implied_median_annual_return(); }>(
        "implied_median_annual_return"),
    member<&MonteCarloResult::current_price>("current_price"),
    member<&MonteCarloResult::horizon_years>("horizon_years"),
    bind::kEndGetSet,
};

constexpr char kResultDoc[] =
    "Outcome of a Monte Carlo stock valuation: the simulated terminal prices and\n"
    "their summary statistics. Created by monte_carlo_stock_valuation_native and\n"
    "monte_carlo_stock_valuation_parity.";

// ---- functions ------------------------------------------------------------------------

#define TESSARIN_MC_PARAMS                                                                               \
  "(ticker, current_price, *, version=\"advanced\", n_paths=5000, horizon=1.0, seed=42, "                 \
  "expected_annual_return=0.18, annual_vol=0.38, gp_growth_mean=0.16, gp_growth_sd=0.06, "               \
  "margin_boost_mean=0.02, margin_boost_sd=0.03, multiple_mean=22.0, multiple_sd=3.5, "                   \
  "macro_shock_mean=..., macro_shock_sd=0.11, bear_skew_factor=0.04, hurdle_rate=0.08, bull_price=None, " \
  "bear_price=None)"

// Both signatures share one parameter list; macro_shock_mean shows ... because its default is
// supplied in C++ from kMacroShockMean.
constexpr char kNativeSig[] = "monte_carlo_stock_valuation_native" TESSARIN_MC_PARAMS;
constexpr char kParitySig[] = "monte_carlo_stock_valuation_parity" TESSARIN_MC_PARAMS;
#undef TESSARIN_MC_PARAMS

// The model and argument text shared by both docstrings; it ends with a blank line so each
// docstring can append its own Raises section.
#define TESSARIN_MC_MODEL_DOC                                                                      \
  "Models (version):\n"                                                                            \
  "    \"simple\": geometric Brownian motion,\n"                                                   \
  "        S0 * exp(T * (mu - sigma**2 / 2) + sqrt(T) * sigma * z).\n"                             \
  "    anything else (default \"advanced\"): five business drivers per path,\n"                    \
  "        S0 * exp(T * (0.8 g + 2 m + 0.6 (clip(k, 16, 28) / 20 - 1) + x - |b|))\n"               \
  "        with g, m, k, x, b normal (growth, margin, multiple, macro shock,\n"                    \
  "        and a bear penalty of mean 0 and sd bear_skew_factor).\n"                               \
  "\n"                                                                                             \
  "Args:\n"                                                                                        \
  "    ticker: label of the result.\n"                                                             \
  "    current_price: starting price S0 (finite, > 0).\n"                                          \
  "    n_paths: number of simulated prices (>= 0).\n"                                              \
  "    horizon: years to the horizon T (finite, > 0).\n"                                           \
  "    seed: generator seed; None for a fresh one.\n"                                              \
  "    expected_annual_return, annual_vol: mu and sigma (annual_vol finite, >= 0).\n"              \
  "    macro_shock_mean: -0.03 by default.\n"                                                      \
  "    hurdle_rate: pct_above_hurdle counts prices above S0 * (1 + hurdle_rate).\n"                \
  "    bull_price, bear_price: thresholds of pct_above_bull and pct_below_bear;\n"                 \
  "        None for S0 * 1.1 and S0 * 0.81.\n"                                                     \
  "\n"                                                                                             \
  "Returns:\n"                                                                                     \
  "    MonteCarloResult.\n"                                                                        \
  "\n"

// The native Raises section also lists non-finite driver deviations; the parity path validates
// only the four inputs passed to validate_mc_inputs before drawing.
constexpr char kNativeDoc[] =
    "Monte Carlo stock valuation with native random draws.\n"
    "\n"
    "Normals come from a ChaCha20 stream seeded from `seed` (one stream per\n"
    "call, drawn path by path), so a seed gives the same prices on every run.\n"
    "\n" TESSARIN_MC_MODEL_DOC
    "Raises:\n"
    "    ValueError: invalid current_price, n_paths, horizon or annual_vol, or a\n"
    "        driver standard deviation that is not finite (advanced model).";

constexpr char kParityDoc[] =
    "Monte Carlo stock valuation with NumPy's random draws.\n"
    "\n"
    "Draws with numpy.random.default_rng(seed): standard_normal(n_paths) for the\n"
    "simple model; normal(mean, sd, n_paths) for growth, margin, multiple, macro\n"
    "and bear, in that order, for the advanced one; so prices match a NumPy model\n"
    "of the same formulas draw for draw. NumPy must be installed.\n"
    "\n" TESSARIN_MC_MODEL_DOC
    "Raises:\n"
    "    ValueError: invalid current_price, n_paths, horizon or annual_vol.\n"
    "    NumPy's own exceptions, unchanged (for example a negative scale).";
#undef TESSARIN_MC_MODEL_DOC

// The same valuation template is instantiated twice, once per source, so both share one argument
// conversion.
PyMethodDef kMonteCarloFunctions[] = {
    bind::function<kNativeSig, valuation<valuation_native>, kNativeDoc>(),
    bind::function<kParitySig, valuation<valuation_parity>, kParityDoc>(),
    bind::kEndMethods,
};

}  // namespace

// Registered without a constructor, so results come from the two functions, as kResultDoc says.
int add_monte_carlo_result_class(PyObject* m) {
  return bind::add_class<MonteCarloResult>(
      m, {"tessarin.MonteCarloResult", kResultDoc, kResultMethods, kResultGetSet, bind::repr<result_repr>()});
}

// PyModule_AddFunctions returns 0, or -1 with an exception set, matching the registration step
// convention.
int add_monte_carlo_functions(PyObject* module) { return PyModule_AddFunctions(module, kMonteCarloFunctions); }

}  // namespace tessarin::python
