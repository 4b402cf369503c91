// The Python rank-statistics functions: Spearman's ρ with its p-value, the
// quantile spread of returns sorted by a factor score, and the Deflated Sharpe
// Ratio. Each converts its arguments and calls one core function; invalid
// input gives NaN, never an exception.
#include <Python.h>

#include <cstdint>

#include "bind/bind.h"
#include "registry.h"
#include "stats/deflated_sharpe.h"
#include "stats/rank.h"

namespace tessarin::python {
namespace {


// stats::spearman returns a struct, which Python cannot take directly, so its two fields are
// packed into a tuple in the documented order: correlation first, then p-value.
PyObject* spearman(std::span<const double> x, std::span<const double> y) {
  const stats::SpearmanResult r = stats::spearman(x, y);
  return bind::tuple_of(r.correlation, r.p_value);
}

// The signature and doc strings are constexpr char arrays rather than string literals because
// bind::function takes them as template arguments, and a literal cannot be one.
constexpr char kSpearmanSig[] = "py_spearman(x, y)";
// The tie rule, the NaN cases and the example output describe what stats::spearman computes; a
// change to the core has to be carried into this text.
constexpr char kSpearmanDoc[] =
    "Compute Spearman rank correlation with two-tailed p-value.\n"
    "\n"
    "Drop-in replacement for scipy.stats.spearmanr(x, y) on two series, with\n"
    "the same average-rank tie-breaking: tied values share the mean of the\n"
    "ranks they span. The p-value is two-tailed, from Student's t distribution\n"
    "with n - 2 degrees of freedom.\n"
    "\n"
    "Args:\n"
    "    x: first series (list, tuple or 1-D NumPy array of numbers).\n"
    "    y: second series, as long as `x`.\n"
    "\n"
    "Returns:\n"
    "    (correlation, p_value), two floats; (nan, nan) for fewer than three\n"
    "    pairs, unequal lengths, a constant series or any NaN.\n"
    "\n"
    "Example:\n"
    "    >>> import tessarin\n"
    "    >>> tessarin.py_spearman([1.0, 2.0, 3.0, 4.0, 5.0], [5.0, 6.0, 7.0, 8.0, 7.0])\n"
    "    (0.8207826816681233, 0.08858700531354391)";

// quintile_spread is bound directly, with no wrapper, so the default of 5 stated here must agree
// with what the core function is called with when n_quantiles is omitted.
constexpr char kQuintileSpreadSig[] = "py_quintile_spread(scores, returns, n_quantiles=5)";
constexpr char kQuintileSpreadDoc[] =
    "Compute quintile spread (top quintile mean - bottom quintile mean).\n"
    "\n"
    "Sorts the assets by score (equal scores keep their order), splits them\n"
    "into `n_quantiles` groups of len(scores) // n_quantiles assets (the\n"
    "middle ones left over are not used) and returns the mean return of the\n"
    "top group minus the mean return of the bottom group.\n"
    "\n"
    "Args:\n"
    "    scores: factor scores, one per asset.\n"
    "    returns: the assets' forward returns, as long as `scores`.\n"
    "    n_quantiles: number of groups (default 5).\n"
    "\n"
    "Returns:\n"
    "    float; nan for unequal lengths, n_quantiles of 0 or above the number\n"
    "    of assets, or any NaN.\n"
    "\n"
    "Example:\n"
    "    >>> import tessarin\n"
    "    >>> scores = [0.1, 0.9, 0.4, 0.7, 0.2, 0.5, 0.8, 0.3, 0.6, 1.0]\n"
    "    >>> returns = [-2.0, 3.0, 0.5, 1.5, -1.0, 1.0, 2.0, 0.0, 1.0, 4.0]\n"
    "    >>> tessarin.py_quintile_spread(scores, returns)\n"
    "    5.0";

// Bound directly like quintile_spread: the four Python arguments map in order onto
// stats::deflated_sharpe's parameters.
constexpr char kDeflatedSharpeSig[] = "py_deflated_sharpe(sharpe, n_trials, skewness, kurtosis)";
constexpr char kDeflatedSharpeDoc[] =
    "Compute the Deflated Sharpe Ratio.\n"
    "\n"
    "The probability that `sharpe`, the best of `n_trials` strategies tried,\n"
    "beats the largest Sharpe ratio expected from that many trials of pure\n"
    "noise, corrected for the skewness and kurtosis of the returns.\n"
    "`n_trials` also stands for the sample size in the ratio's variance.\n"
    "\n"
    "Args:\n"
    "    sharpe: the observed Sharpe ratio (per period, not annualised).\n"
    "    n_trials: number of strategies tried.\n"
    "    skewness: skewness of the returns.\n"
    "    kurtosis: raw kurtosis of the returns (3.0 for a normal distribution).\n"
    "\n"
    "Returns:\n"
    "    float in [0, 1]; `sharpe` itself for one trial; nan for no trials, a\n"
    "    negative Sharpe ratio, a kurtosis of 0 or less, or non-finite input.\n"
    "\n"
    "Example:\n"
    "    >>> import tessarin\n"
    "    >>> round(tessarin.py_deflated_sharpe(1.5, 20, 0.0, 3.0), 5)\n"
    "    0.99512";

// PyModule_AddFunctions reads this array up to the sentinel, so kEndMethods must stay last; the
// array has static storage because the created function objects keep pointers into it.
PyMethodDef kStatsFunctions[] = {
    bind::function<kSpearmanSig, spearman, kSpearmanDoc>(),
    bind::function<kQuintileSpreadSig, stats::quintile_spread, kQuintileSpreadDoc>(),
    bind::function<kDeflatedSharpeSig, stats::deflated_sharpe, kDeflatedSharpeDoc>(),
    bind::kEndMethods,
};

}  // namespace

// Returns 0 on success and -1 with a Python exception set, as PyModule_AddFunctions does.
int add_stats_functions(PyObject* module) { return PyModule_AddFunctions(module, kStatsFunctions); }

}  // namespace tessarin::python
