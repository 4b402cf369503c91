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

using bind::Args;
using bind::Ref;
using optimize::ReturnsMatrix;
using optimize::Weights;

constexpr double kRiskFree = 0.0;
constexpr double kTailAlpha = 0.95;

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
// others kept exactly as given.
std::vector<Ref> kept_symbols(PyObject* obj, std::string_view param) {
  std::vector<Ref> kept;
  for (Ref& symbol : bind::to_object_list(obj, param)) {
    if (!PyUnicode_Check(symbol.get())) {
      bind::argument_error(PyExc_TypeError, param,
                           "expected a sequence of str, found " +
                               std::string(bind::type_name(symbol.get())));
    }
    if (!is_blank(symbol.get())) kept.push_back(std::move(symbol));
  }
  return kept;
}

struct Inputs {
  ReturnsMatrix returns;
  std::vector<Ref> symbols;
};

Inputs convert_inputs(const Args& a) {
  Inputs in;
  in.returns = a.get<bind::FloatRows>(0);
  in.symbols = kept_symbols(a[1], a.name(1));
  return in;
}

// Runs `optimizer` on the owned matrix without the interpreter lock.
template <class F>
Weights compute_unlocked(F&& optimizer) {
  const bind::ReleasedInterpreterLock unlocked;
  return optimizer();
}

// symbol -> weight in order, or an empty dict when the counts differ. A
// repeated symbol keeps its first position and its last weight.
PyObject* weights_by_symbol(const std::vector<Ref>& symbols, const Weights& weights) {
  Ref dict = Ref::steal(bind::check(PyDict_New()));
  if (symbols.size() != weights.size() || weights.empty()) return dict.release();
  for (size_t i = 0; i < weights.size(); ++i) {
    const Ref weight = Ref::steal(bind::to_py(weights[i]));
    if (PyDict_SetItem(dict.get(), symbols[i].get(), weight.get()) < 0) throw bind::ErrorAlreadySet{};
  }
  return dict.release();
}

PyObject* min_variance(const Args& a) {
  const Inputs in = convert_inputs(a);
  return weights_by_symbol(in.symbols,
                           compute_unlocked([&] { return optimize::optimize_min_variance(in.returns); }));
}

PyObject* max_sharpe(const Args& a) {
  const Inputs in = convert_inputs(a);
  const double risk_free = a.get_or<double>(2, kRiskFree);
  return weights_by_symbol(in.symbols, compute_unlocked([&] {
                             return optimize::optimize_max_sharpe(in.returns, risk_free);
                           }));
}

PyObject* risk_parity(const Args& a) {
  const Inputs in = convert_inputs(a);
  return weights_by_symbol(in.symbols,
                           compute_unlocked([&] { return optimize::optimize_risk_parity(in.returns); }));
}

PyObject* hrp(const Args& a) {
  const Inputs in = convert_inputs(a);
  return weights_by_symbol(in.symbols,
                           compute_unlocked([&] { return optimize::optimize_hrp(in.returns); }));
}

PyObject* inverse_cvar(const Args& a) {
  const Inputs in = convert_inputs(a);
  const double alpha = a.get_or<double>(2, kTailAlpha);
  return weights_by_symbol(in.symbols, compute_unlocked([&] {
                             return optimize::inverse_cvar_weights(in.returns, alpha);
                           }));
}

PyObject* inverse_cdar(const Args& a) {
  const Inputs in = convert_inputs(a);
  const double alpha = a.get_or<double>(2, kTailAlpha);
  return weights_by_symbol(in.symbols, compute_unlocked([&] {
                             return optimize::inverse_cdar_weights(in.returns, alpha);
                           }));
}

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
    bind::function<kMinVarianceSig, min_variance>(),
    bind::function<kPyMinVarianceSig, min_variance>(),
    bind::function<kMaxSharpeSig, max_sharpe>(),
    bind::function<kPyMaxSharpeSig, max_sharpe>(),
    bind::function<kRiskParitySig, risk_parity>(),
    bind::function<kPyRiskParitySig, risk_parity>(),
    bind::function<kInverseCvarSig, inverse_cvar>(),
    bind::function<kPyInverseCvarSig, inverse_cvar>(),
    bind::function<kInverseCdarSig, inverse_cdar>(),
    bind::function<kPyInverseCdarSig, inverse_cdar>(),
    bind::function<kHrpSig, hrp>(),
    bind::function<kPyHrpSig, hrp>(),
    bind::kEndMethods,
};

}  // namespace

int add_optimizer_functions(PyObject* module) {
  return PyModule_AddFunctions(module, kOptimizerFunctions);
}

}  // namespace tessarin::python
