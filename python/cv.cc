// The Python cross-validation functions: expanding-window train/test splits of
// a time series.
#include <Python.h>

#include <cstdint>

#include "bind/bind.h"
#include "cv/time_series_split.h"
#include "registry.h"

namespace tessarin::python {
namespace {

using bind::Args;

constexpr uint64_t kSplits = 5;

PyObject* time_series_split(const Args& a) {
  const uint64_t n_samples = a.get<uint64_t>(0);
  const uint64_t n_splits = a.get_or<uint64_t>(1, kSplits);
  return bind::list_of(cv::time_series_split(n_samples, n_splits),
                       [](const cv::Split& s) { return bind::tuple_of(s.train, s.test); });
}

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

PyMethodDef kCvFunctions[] = {
    bind::function<kTimeSeriesSplitSig, time_series_split, kTimeSeriesSplitDoc>(),
    // py_walkforward follows here: it scores its windows with the portfolio
    // area's Metrics.
    bind::kEndMethods,
};

}  // namespace

int add_cv_functions(PyObject* module) { return PyModule_AddFunctions(module, kCvFunctions); }

}  // namespace tessarin::python
