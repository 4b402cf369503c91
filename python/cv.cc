// The Python cross-validation functions: expanding-window train/test splits of
// a time series, and the walk-forward evaluation of a return series, which
// scores its windows with the portfolio area's Metrics.
#include <Python.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "bind/bind.h"
#include "cv/time_series_split.h"
#include "cv/walkforward.h"
#include "portfolio_area.h"
#include "registry.h"

namespace tessarin::python {
namespace {

using bind::Ref;

// Hands the engine's splits to Python in their order. With n_samples=10 and n_splits=3, the
// docstring's rule gives a test size of 10 // 4 = 2 and a first training set of 10 - 3*2 = 4
// samples, so the splits are [0..3]/[4,5], [0..5]/[6,7] and [0..7]/[8,9].
PyObject* time_series_split(uint64_t n_samples, uint64_t n_splits) {
  // Each Split becomes a (train, test) tuple built from its two index lists, the pair shape that
  // sklearn's split yields.
  return bind::list_of(cv::time_series_split(n_samples, n_splits),
                       [](const cv::Split& s) { return bind::tuple_of(s.train, s.test); });
}

// The default n_splits=5 written here is the one the docstring states.
constexpr char kTimeSeriesSplitSig[] = "py_time_series_split(n_samples, n_splits=5)";
constexpr char kTimeSeriesSplitDoc[] =
    "Expanding-window time series cross-validation splits.\n"
    "\n"
    "Drop-in replacement for sklearn.model_selection.TimeSeriesSplit with its\n"
    "default test size: list(TimeSeriesSplit(n_splits).split(X)) for X of\n"
    "n_samples rows, with lists instead of arrays. Every training set starts\n"
    "at sample 0 and its test set of n_samples // (n_splits + 1) samples\n"
    "follows it directly; the remainder goes to the first training set.\n"
    "\n"
    "Args:\n"
    "    n_samples: number of samples in the series.\n"
    "    n_splits: number of splits (default 5).\n"
    "\n"
    "Returns:\n"
    "    list of (train_indices, test_indices) tuples, each a list of int;\n"
    "    empty (no exception) unless 2 <= n_splits < n_samples.\n"
    "\n"
    "Example:\n"
    "    >>> import tessarin\n"
    "    >>> tessarin.py_time_series_split(6, n_splits=2)\n"
    "    [([0, 1], [2, 3]), ([0, 1, 2, 3], [4, 5])]";

// One window as a dict; `params`, when given, as a new list in every window so
// that no two dicts share a mutable value.
PyObject* window_dict(const cv::WalkForwardWindow& w, const std::optional<std::vector<double>>& params) {
  // Ref::steal takes over the new dict's only reference, so the dict is released if an insertion
  // below fails before release() hands it to the caller.
  Ref dict = Ref::steal(bind::check(PyDict_New()));
  bind::set_item(dict.get(), "train_start", bind::to_py(w.train_start));
  bind::set_item(dict.get(), "train_end", bind::to_py(w.train_end));
  bind::set_item(dict.get(), "test_start", bind::to_py(w.test_start));
  bind::set_item(dict.get(), "test_end", bind::to_py(w.test_end));
  // Either metrics value may come back as None through metrics_or_none, which the docstring ties
  // to a periods_per_year that is not a finite positive number.
  bind::set_item(dict.get(), "train_metrics", metrics_or_none(w.train_metrics));
  bind::set_item(dict.get(), "test_metrics", metrics_or_none(w.test_metrics));
  // Without params the key is left out rather than set to None, so readers test for it with 'in'
  // or get().
  if (params) bind::set_item(dict.get(), "params", bind::to_py(*params));
  return dict.release();
}

// Runs without the interpreter lock, on owned copies of the series.
std::vector<cv::WalkForwardWindow> walkforward(const std::vector<double>& returns,
                                               const std::optional<std::vector<double>>& /*params*/,
                                               uint64_t n_windows, double train_pct, double periods_per_year,
                                               double risk_free) {
  // Window layout and scoring come from cv::walkforward alone, and params has no effect on them;
  // it reaches the output only when window_list copies it into each dict. By the docstring's rule,
  // 100 returns in 5 windows give 20 returns per window, and train_pct 0.7 splits each into 14
  // train and 6 test returns.
  return cv::walkforward(returns, n_windows, train_pct, periods_per_year, risk_free);
}

// Takes walkforward's result followed by walkforward's own returns and params arguments, and
// builds the Python objects, which walkforward does not.
PyObject* window_list(const std::vector<cv::WalkForwardWindow>& windows, const std::vector<double>& /*returns*/,
                      const std::optional<std::vector<double>>& params) {
  // The lambda captures params by reference and calls window_dict once per window, keeping the
  // engine's window order.
  return bind::list_of(windows, [&](const cv::WalkForwardWindow& w) { return window_dict(w, params); });
}

constexpr char kWalkforwardSig[] =
    "py_walkforward(returns, params=None, n_windows=5, train_pct=0.7, periods_per_year=252.0, risk_free=0.0)";
constexpr char kWalkforwardDoc[] =
    "Window-based walk-forward analysis with IS/OOS metrics per window.\n"
    "\n"
    "Cuts the returns into n_windows consecutive windows of len(returns) //\n"
    "n_windows returns (the last window absorbs the remainder) and splits each\n"
    "into an in-sample (train) part of floor(train_pct * window length) returns\n"
    "followed by the out-of-sample (test) rest. Both parts are scored as\n"
    "py_compute_metrics(part, periods_per_year, risk_free) does.\n"
    "\n"
    "Args:\n"
    "    returns: periodic simple returns.\n"
    "    params: optional sequence of floats (say, the parameters that produced\n"
    "        the returns), copied into every window's dict under \"params\".\n"
    "    n_windows: number of windows (default 5).\n"
    "    train_pct: in-sample fraction of each window, in [0, 1) (default 0.7).\n"
    "    periods_per_year: periods per year for annualization (default 252).\n"
    "    risk_free: risk-free rate per period (default 0).\n"
    "\n"
    "Returns:\n"
    "    list of dicts, one per window in order, with keys train_start,\n"
    "    train_end, test_start, test_end (half-open indices into returns),\n"
    "    train_metrics and test_metrics (Metrics, or None when\n"
    "    periods_per_year is not a finite positive number) and, when params is\n"
    "    given, params. Windows with an empty train or test part are left out;\n"
    "    invalid arguments give an empty list (no exception).\n"
    "\n"
    "Example:\n"
    "    >>> import tessarin\n"
    "    >>> windows = tessarin.py_walkforward([0.01, -0.005] * 50)\n"
    "    >>> [(w[\"train_start\"], w[\"test_start\"], w[\"test_end\"]) for w in windows[:2]]\n"
    "    [(0, 14, 20), (20, 34, 40)]\n"
    "    >>> windows[0][\"test_metrics\"].num_periods\n"
    "    6";

// Ends with bind::kEndMethods, the sentinel where PyModule_AddFunctions stops reading. The
// walkforward entry is wrapped with bind::ReleaseLock<window_list>, naming the function that turns
// its windows into Python objects.
PyMethodDef kCvFunctions[] = {
    bind::function<kTimeSeriesSplitSig, time_series_split, kTimeSeriesSplitDoc>(),
    bind::function<kWalkforwardSig, walkforward, kWalkforwardDoc, bind::ReleaseLock<window_list>>(),
    bind::kEndMethods,
};

}  // namespace

// PyModule_AddFunctions returns 0 on success and -1 with a Python exception set on failure, and
// the caller gets that value unchanged.
int add_cv_functions(PyObject* module) { return PyModule_AddFunctions(module, kCvFunctions); }

}  // namespace tessarin::python
