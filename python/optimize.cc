// The Python portfolio optimizers. Each takes a returns matrix (rows are
// observations, columns assets) and a list of symbols naming the columns, and
// returns a dict mapping each symbol to its weight. Each is registered twice,
// under its plain name and with a py_ prefix.
//
// The optimization runs with the interpreter lock released, on owned copies of
// the arguments; converting the arguments and building the dict hold it. An
// invalid matrix, or a symbol count that differs from the number of weights,
// gives an empty dict, never an exception.
#include <Python.h>

#include <utility>
#include <vector>

#include "bind/bind.h"
#include "optimize/hrp.h"
#include "optimize/max_sharpe.h"
#include "optimize/min_variance.h"
#include "optimize/risk_parity.h"
#include "optimize/tail_risk.h"
#include "registry.h"

namespace tessarin::python {
namespace {

using bind::Ref;
using optimize::ReturnsMatrix;
using optimize::Weights;

// True for "" and for strings of Unicode white space only.
bool is_blank(PyObject* text) {
  const Py_ssize_t n = PyUnicode_GET_LENGTH(text);
  const int kind = PyUnicode_KIND(text);
  const void* data = PyUnicode_DATA(text);
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (!Py_UNICODE_ISSPACE(PyUnicode_READ(kind, data, i))) return false;
  }
  return true;
}

// The symbols that name assets, in order: blank entries are dropped, the
// others kept exactly as given (the objects themselves become the dict's keys).
struct KeptSymbols {
  std::vector<Ref> objects;
};

}  // namespace
}  // namespace tessarin::python

template <>
struct tessarin::bind::Converter<tessarin::python::KeptSymbols> {
  static python::KeptSymbols convert(PyObject* obj, std::string_view param) {
    python::KeptSymbols kept;
    for (Ref& symbol : to_object_list(obj, param)) {
      if (!PyUnicode_Check(symbol.get())) {
        argument_error(PyExc_TypeError, param, "expected a sequence of str, found " + std::string(type_name(symbol.get())));
      }
      if (!python::is_blank(symbol.get())) kept.objects.push_back(std::move(symbol));
    }
    return kept;
  }
};

namespace tessarin::python {
namespace {

// symbol -> weight in order, or an empty dict when the counts differ. A
// repeated symbol keeps its first position and its last weight.
PyObject* weights_by_symbol(const Weights& weights, const ReturnsMatrix& /*returns*/, const KeptSymbols& kept) {
  const std::vector<Ref>& symbols = kept.objects;
  Ref dict = Ref::steal(bind::check(PyDict_New()));
  if (symbols.size() != weights.size() || weights.empty()) return dict.release();
  for (size_t i = 0; i < weights.size(); ++i) {
    const Ref weight = Ref::steal(bind::to_py(weights[i]));
    if (PyDict_SetItem(dict.get(), symbols[i].get(), weight.get()) < 0) throw bind::ErrorAlreadySet{};
  }
  return dict.release();
}

// The optimizers, run without the interpreter lock; the symbols only name the result.
Weights min_variance(const ReturnsMatrix& returns, const KeptSymbols&) {
  return optimize::optimize_min_variance(returns);
}
Weights max_sharpe(const ReturnsMatrix& returns, const KeptSymbols&, double risk_free) {
  return optimize::optimize_max_sharpe(returns, risk_free);
}
Weights risk_parity(const ReturnsMatrix& returns, const KeptSymbols&) {
  return optimize::optimize_risk_parity(returns);
}
Weights hrp(const ReturnsMatrix& returns, const KeptSymbols&) { return optimize::optimize_hrp(returns); }
Weights inverse_cvar(const ReturnsMatrix& returns, const KeptSymbols&, double alpha) {
  return optimize::inverse_cvar_weights(returns, alpha);
}
Weights inverse_cdar(const ReturnsMatrix& returns, const KeptSymbols&, double alpha) {
  return optimize::inverse_cdar_weights(returns, alpha);
}

using Unlocked = bind::ReleaseLock<weights_by_symbol>;

constexpr char kMinVarianceSig[] = "optimize_min_variance(returns_matrix, symbols)";
constexpr char kPyMinVarianceSig[] = "py_optimize_min_variance(returns_matrix, symbols)";
constexpr char kMaxSharpeSig[] = "optimize_max_sharpe(returns_matrix, symbols, risk_free=0.0)";
constexpr char kPyMaxSharpeSig[] = "py_optimize_max_sharpe(returns_matrix, symbols, risk_free=0.0)";
constexpr char kRiskParitySig[] = "optimize_risk_parity(returns_matrix, symbols)";
constexpr char kPyRiskParitySig[] = "py_optimize_risk_parity(returns_matrix, symbols)";
constexpr char kInverseCvarSig[] = "inverse_cvar_weights(returns_matrix, symbols, alpha=0.95)";
constexpr char kPyInverseCvarSig[] = "py_inverse_cvar_weights(returns_matrix, symbols, alpha=0.95)";
constexpr char kInverseCdarSig[] = "inverse_cdar_weights(returns_matrix, symbols, alpha=0.95)";
constexpr char kPyInverseCdarSig[] = "py_inverse_cdar_weights(returns_matrix, symbols, alpha=0.95)";
constexpr char kHrpSig[] = "optimize_hrp(returns_matrix, symbols)";
constexpr char kPyHrpSig[] = "py_optimize_hrp(returns_matrix, symbols)";

PyMethodDef kOptimizerFunctions[] = {
    bind::function<kMinVarianceSig, min_variance, bind::kNoDoc, Unlocked>(),
    bind::function<kPyMinVarianceSig, min_variance, bind::kNoDoc, Unlocked>(),
    bind::function<kMaxSharpeSig, max_sharpe, bind::kNoDoc, Unlocked>(),
    bind::function<kPyMaxSharpeSig, max_sharpe, bind::kNoDoc, Unlocked>(),
    bind::function<kRiskParitySig, risk_parity, bind::kNoDoc, Unlocked>(),
    bind::function<kPyRiskParitySig, risk_parity, bind::kNoDoc, Unlocked>(),
    bind::function<kInverseCvarSig, inverse_cvar, bind::kNoDoc, Unlocked>(),
    bind::function<kPyInverseCvarSig, inverse_cvar, bind::kNoDoc, Unlocked>(),
    bind::function<kInverseCdarSig, inverse_cdar, bind::kNoDoc, Unlocked>(),
    bind::function<kPyInverseCdarSig, inverse_cdar, bind::kNoDoc, Unlocked>(),
    bind::function<kHrpSig, hrp, bind::kNoDoc, Unlocked>(),
    bind::function<kPyHrpSig, hrp, bind::kNoDoc, Unlocked>(),
    bind::kEndMethods,
};

}  // namespace

int add_optimizer_functions(PyObject* module) {
  return PyModule_AddFunctions(module, kOptimizerFunctions);
}

}  // namespace tessarin::python
