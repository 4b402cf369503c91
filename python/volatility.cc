// The Python volatility functions: the realized-volatility estimators over
// open, high, low and close bars, and the fixed-parameter GARCH/EWMA forecast,
// registered under its plain name and with a py_ prefix. Bad data gives NaN or
// 0 as the core defines, never an exception; only an unknown estimator name raises.
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>

#include "bind/bind.h"
#include "format.h"
#include "registry.h"
#include "volatility/garch.h"
#include "volatility/realized_vol.h"

namespace tessarin::python {
namespace {

using bind::Deferred;
using bind::FloatSeries;
using volatility::RealizedVolMethod;

// An estimator name, checked as soon as it is read.
struct MethodName {
  // Holds an already parsed estimator, so realized_vol can pass it to the core without checking it
  // again.
  RealizedVolMethod::Value value;
};

}  // namespace
}  // namespace tessarin::python

template <>
struct tessarin::bind::Converter<tessarin::python::MethodName> {
  // Validates while the argument is read: finish is called only for its raising side effect, and
  // the text is returned unparsed.
  static std::string_view convert(PyObject* o, std::string_view p) {
    const std::string_view name = to_text(o, p);
    finish(name);
    return name;
  }
  // Turns a name into a MethodName; the same check serves convert, so both paths give the same
  // error for the same text.
  static python::MethodName finish(std::string_view name) {
    // Empty for any name outside the accepted spellings; matching is exact, so "Parkinson" is
    // refused while "parkinson" is accepted.
    const auto method = volatility::RealizedVolMethod::parse(name);
    // The message repeats the offending text, for example "unknown realized_vol method: CC" for
    // the uppercase form of an accepted alias.
    if (!method) raise(PyExc_ValueError, concat({"unknown realized_vol method: ", name}));
    return {*method};
  }
};

namespace tessarin::python {
namespace {

// The bars are read after the name: a misspelt method fails at once, whatever the data.
double realized_vol(const Deferred<FloatSeries>& open, const Deferred<FloatSeries>& high,
                    const Deferred<FloatSeries>& low, const Deferred<FloatSeries>& close, MethodName method) {
  // Length mismatches and bad prices are not checked here; the core returns NaN for them, so only
  // the method name can raise.
  return volatility::realized_vol(open.span(), high.span(), low.span(), close.span(), method.value);
}

// When mean is omitted it becomes "zero", the zero-mean assumption; bounding p and q (0 as 1, at
// most 8) is left to the core.
double garch_forecast(std::span<const double> returns, uint64_t p, uint64_t q, bind::Maybe<std::string_view> mean) {
  return volatility::garch_ewma_forecast(returns, p, q, mean.value_or("zero"));
}

// The default spelled here, "close_to_close", is one of the names finish accepts.
constexpr char kRealizedVolSig[] = "py_realized_vol(open, high, low, close, method=\"close_to_close\")";
constexpr char kRealizedVolDoc[] =
    "Realized volatility of OHLC bars, per bar (not annualized).\n"
    "\n"
    "Args:\n"
    "    open, high, low, close: prices of the bars, four series of one length\n"
    "        (lists, tuples or 1-D NumPy arrays of numbers).\n"
    "    method: \"close_to_close\" (or \"close\", \"cc\"), \"parkinson\",\n"
    "        \"garman_klass\" (or \"garman-klass\", \"gk\") or \"yang_zhang\"\n"
    "        (or \"yang-zhang\", \"yz\"); matched exactly, letter case included.\n"
    "\n"
    "Returns:\n"
    "    float, a standard deviation of log returns per bar; nan for series of\n"
    "    different lengths, fewer than two bars (three for Yang-Zhang), or any\n"
    "    price that is not a finite positive number. Close-to-close gives 0 for\n"
    "    two bars; a negative variance estimate gives 0.\n"
    "\n"
    "Raises:\n"
    "    ValueError: unknown method name.";

// The mean default is shown as ... because absence is resolved by value_or in garch_forecast, not
// by a literal default.
constexpr char kGarchSig[] = "garch_ewma_forecast(returns, p=1, q=1, mean=...)";
// The same function and docstring are registered under a second name, so the two stay identical.
constexpr char kPyGarchSig[] = "py_garch_ewma_forecast(returns, p=1, q=1, mean=...)";
// By the doc's own numbers, p = 2 splits 0.08 as w + 0.8w, giving about 0.0444 and 0.0356, and the
// constant is 1 - 0.08 - 0.9 = 0.02 times the sample variance.
constexpr char kGarchDoc[] =
    "One-step-ahead volatility forecast from a fixed-parameter GARCH(p, q) recursion.\n"
    "\n"
    "The coefficients are preset, not fitted: ARCH weights totalling 0.08 and\n"
    "recursion weights totalling 0.9, each decaying geometrically over its lags\n"
    "(0.8 and 0.85 per lag), and a constant term that makes the variance revert\n"
    "to the sample variance. p = q = 1 is GARCH(1,1) with alpha 0.08, beta 0.9.\n"
    "\n"
    "Args:\n"
    "    returns: periodic returns as decimal fractions.\n"
    "    p: ARCH lags (0 counts as 1, at most 8, at most len(returns)).\n"
    "    q: variance-recursion lags, bounded as p.\n"
    "    mean: \"constant\" or \"mean\" (any letter case) subtracts the sample mean;\n"
    "        anything else, by default \"zero\", assumes a zero mean.\n"
    "\n"
    "Returns:\n"
    "    float >= 0, the forecast standard deviation of the next return; 0 for\n"
    "    fewer than two returns or any NaN or infinite return. Never raises for\n"
    "    bad data.";

PyMethodDef kRealizedVolFunctions[] = {
    bind::function<kRealizedVolSig, realized_vol, kRealizedVolDoc>(),
    bind::kEndMethods,
};

// Both entries point at garch_forecast, so a Python call to either name runs the same code.
PyMethodDef kGarchFunctions[] = {
    bind::function<kGarchSig, garch_forecast, kGarchDoc>(),
    bind::function<kPyGarchSig, garch_forecast, kGarchDoc>(),
    bind::kEndMethods,
};

}  // namespace

// Returns 0 on success, -1 with an exception set.
int add_realized_vol_function(PyObject* module) { return PyModule_AddFunctions(module, kRealizedVolFunctions); }

// Adds both GARCH names in one call; a failure leaves an exception set and returns -1.
int add_garch_functions(PyObject* module) { return PyModule_AddFunctions(module, kGarchFunctions); }

}  // namespace tessarin::python
