// The Python strategy backtest: the BacktestResult class, run_backtest with a
// Python callable as the strategy, and sweep_equal_weight on the worker pool.
//
// run_backtest keeps the interpreter lock: it calls the strategy on every bar.
// sweep_equal_weight converts the price series first, then releases the lock
// for the whole sweep; no pool task touches a Python object.
#include <Python.h>

#include <string>

#include "bind/bind.h"
#include "format.h"
#include "parsers.h"
#include "portfolio/strategy.h"
#include "portfolio_area.h"
#include "registry.h"
#include "schedule.h"
#include "text_template.h"

namespace tessarin::python {
namespace {

using bind::Ref;

// ---- BacktestResult -----------------------------------------------------------------

std::string result_repr(const BacktestResult& r) {
  std::optional<double> sharpe;
  if (r.metrics) sharpe = r.metrics->sharpe;
  return format_template("BacktestResult(returns={}, sharpe={:?})", r.portfolio.returns().size(), sharpe);
}

PyGetSetDef kResultGetSet[] = {
    bind::getter<[](const BacktestResult& r) { return bind::wrap<Portfolio>(r.portfolio); }>(
        "portfolio", "A new Portfolio holding a copy of the run's final portfolio."),
    bind::getter<[](const BacktestResult& r) { return metrics_or_none(r.metrics); }>(
        "metrics", "Metrics of the run's returns, or None when there are none."),
    bind::kEndGetSet,
};

constexpr char kResultDoc[] = "The outcome of run_backtest: the final portfolio and the metrics of its returns.";

// ---- the Python strategy adapter ----------------------------------------------------

// A Python callable as a Strategy, called with the interpreter lock held as
// strategy(index, {symbol: price}, portfolio_copy). A failing call is printed
// with its traceback and gives no targets, so the bar liquidates what it can;
// a result that is not a sequence of (str, float) pairs gives no targets.
class PythonStrategy final : public Strategy {
 public:
  explicit PythonStrategy(PyObject* callable) : callable_(callable) {}

  std::vector<TargetWeight> compute_weights(size_t index, std::span<const PricePair> bar,
                                            const Portfolio& portfolio) override {
    if (interrupted_) return {};
    Ref result = call(index, bar, portfolio);
    if (result.get() == nullptr) {
      report_failure();
      return {};
    }
    std::vector<TargetWeight> weights;
    if (!read_weights(result.get(), weights)) {
      PyErr_Clear();
      return {};
    }
    return weights;
  }

  // Restores a KeyboardInterrupt, SystemExit or other non-Exception raised by
  // the strategy; true when there was one. The run is then abandoned: such
  // exceptions ask the program to stop rather than describe a bad bar.
  bool restore_interruption() {
    if (!interrupted_) return false;
    PyErr_Restore(type_.release(), value_.release(), traceback_.release());
    return true;
  }

 private:
  Ref call(size_t index, std::span<const PricePair> bar, const Portfolio& portfolio) {
    try {
      Ref py_index = Ref::steal(bind::to_py(static_cast<uint64_t>(index)));
      Ref prices = Ref::steal(bind::check(PyDict_New()));
      for (const auto& [symbol, price] : bar) {
        const Ref key = Ref::steal(symbol_texts_.get(symbol));
        const Ref value = Ref::steal(bind::to_py(price));
        if (PyDict_SetItem(prices.get(), key.get(), value.get()) < 0) throw bind::ErrorAlreadySet{};
      }
      Ref copy = Ref::steal(bind::wrap<Portfolio>(portfolio));
      PyObject* args[] = {py_index.get(), prices.get(), copy.get()};
      return Ref::steal(PyObject_Vectorcall(callable_, args, 3, nullptr));
    } catch (const bind::ErrorAlreadySet&) {
      return Ref();
    }
  }

  void report_failure() {
    if (PyErr_ExceptionMatches(PyExc_Exception)) {
      PyErr_PrintEx(0);  // traceback to stderr; sys.last_* left alone
      return;
    }
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    type_ = Ref::steal(type);
    value_ = Ref::steal(value);
    traceback_ = Ref::steal(traceback);
    interrupted_ = true;
  }

  // False (possibly with an error set) when `obj` is not a sequence of
  // (str, float) pairs. Symbols over 8 bytes are dropped.
  static bool read_weights(PyObject* obj, std::vector<TargetWeight>& out) {
    if (PyUnicode_Check(obj) || PyBytes_Check(obj) || !PySequence_Check(obj)) return false;
    const Ref seq = Ref::steal(PySequence_Fast(obj, ""));
    if (seq.get() == nullptr) return false;
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(seq.get()); ++i) {
      const Ref item = Ref::borrow(PySequence_Fast_GET_ITEM(seq.get(), i));
      if (PyUnicode_Check(item.get()) || !PySequence_Check(item.get())) return false;
      const Ref pair = Ref::steal(PySequence_Fast(item.get(), ""));
      if (pair.get() == nullptr || PySequence_Fast_GET_SIZE(pair.get()) != 2) return false;
      const Ref symbol = Ref::borrow(PySequence_Fast_GET_ITEM(pair.get(), 0));
      const Ref weight = Ref::borrow(PySequence_Fast_GET_ITEM(pair.get(), 1));
      if (!PyUnicode_Check(symbol.get())) return false;
      Py_ssize_t size = 0;
      const char* text = PyUnicode_AsUTF8AndSize(symbol.get(), &size);
      if (text == nullptr) return false;
      const double w = PyFloat_AsDouble(weight.get());
      if (w == -1.0 && PyErr_Occurred()) return false;
      if (auto s = Symbol::try_new({text, static_cast<size_t>(size)})) out.emplace_back(*s, w);
    }
    return true;
  }

  PyObject* callable_;
  SymbolTexts symbol_texts_;  // the bars name the same symbols every time
  bool interrupted_ = false;
  Ref type_, value_, traceback_;
};

// ---- run_backtest -------------------------------------------------------------------

// The price series of run_backtest: a list per bar of dicts {str: int}, read
// in each dict's order.
struct DictBars {
  PriceSeries bars;
};

// The strategy argument: any callable.
struct StrategyCallable {
  PyObject* object;
};

}  // namespace
}  // namespace tessarin::python

template <>
struct tessarin::bind::Converter<tessarin::python::DictBars> {
  static python::DictBars convert(PyObject* obj, std::string_view param) {
    python::DictBars series;
    for (const Ref& bar : to_object_list(obj, param)) {
      if (!PyDict_Check(bar.get())) {
        argument_error(PyExc_TypeError, param, "expected a list of dict, found " + std::string(type_name(bar.get())));
      }
      PriceBar& row = series.bars.emplace_back();
      row.reserve(static_cast<size_t>(PyDict_GET_SIZE(bar.get())));
      // Converting an int runs no Python code for an exact int; for other number
      // types the dict is read from a copy of its items.
      const Ref items = Ref::steal(check(PyDict_Items(bar.get())));
      for (Py_ssize_t k = 0; k < PyList_GET_SIZE(items.get()); ++k) {
        PyObject* pair = PyList_GET_ITEM(items.get(), k);
        const Symbol symbol = python::parse_symbol(to_text(PyTuple_GET_ITEM(pair, 0), param));
        row.emplace_back(symbol, to_int64(PyTuple_GET_ITEM(pair, 1), param));
      }
    }
    return series;
  }
};

template <>
struct tessarin::bind::Converter<tessarin::python::StrategyCallable> {
  static python::StrategyCallable convert(PyObject* obj, std::string_view param) {
    if (!PyCallable_Check(obj)) argument_error(PyExc_TypeError, param, "expected a callable, got " + std::string(type_name(obj)));
    return {obj};
  }
};

namespace tessarin::python {
namespace {

PyObject* py_run_backtest(StrategyCallable callable, const DictBars& series, int64_t initial_cash,
                          const CostModel& cost_model, double periods_per_year, double risk_free) {
  PythonStrategy strategy(callable.object);
  BacktestResult result = run_backtest(strategy, series.bars, initial_cash, cost_model, periods_per_year, risk_free);
  if (strategy.restore_interruption()) throw bind::ErrorAlreadySet{};
  return bind::wrap<BacktestResult>(std::move(result));
}

// ---- sweep_equal_weight -------------------------------------------------------------

// Runs without the interpreter lock, on the worker pool.
std::vector<std::optional<Metrics>> py_sweep_equal_weight(uint64_t n_params, const PriceSeries& series,
                                                          int64_t initial_cash, double periods_per_year,
                                                          double risk_free) {
  return sweep_equal_weight(static_cast<size_t>(n_params), series, initial_cash, periods_per_year, risk_free);
}

PyObject* metrics_list(const std::vector<std::optional<Metrics>>& runs) {
  return bind::list_of(runs, [](const std::optional<Metrics>& m) { return metrics_or_none(m); });
}

constexpr char kSweepSig[] = "sweep_equal_weight(n_params, price_series, initial_cash, periods_per_year=12.0, risk_free=0.0)";
constexpr char kSweepDoc[] =
    "Run a parallel parameter sweep using the EqualWeight strategy.\n"
    "\n"
    "Runs n_params EqualWeight backtests (zero costs) over price_series, a list of bars each a sequence\n"
    "of (symbol, price in cents) pairs, on the worker pool with the interpreter lock released. Returns a\n"
    "list of n_params elements in index order, each the run's Metrics or None.";
constexpr char kRunBacktestSig[] =
    "run_backtest(strategy, price_series, initial_cash, cost_model, periods_per_year=252.0, risk_free=0.0)";
constexpr char kRunBacktestDoc[] =
    "Backtest a Python strategy bar by bar.\n"
    "\n"
    "price_series is a list of dicts {symbol: price in cents}. For bar i, strategy(i, prices, portfolio)\n"
    "is called with a copy of the current Portfolio and returns (symbol, weight) pairs; the portfolio is\n"
    "rebalanced to them at the bar's prices, then its return recorded. A strategy that raises has its\n"
    "traceback printed to stderr and gives no targets for that bar (held, priced symbols are sold); a\n"
    "result that is not a sequence of (str, float) pairs gives no targets. Returns a BacktestResult.";

PyMethodDef kStrategyFunctions[] = {
    bind::function<kSweepSig, py_sweep_equal_weight, kSweepDoc, bind::ReleaseLock<metrics_list>>(),
    bind::function<kRunBacktestSig, py_run_backtest, kRunBacktestDoc>(),
    bind::kEndMethods,
};

}  // namespace

int add_backtest_result_class(PyObject* m) {
  return bind::add_class<BacktestResult>(
      m, {"tessarin.BacktestResult", kResultDoc, nullptr, kResultGetSet, bind::repr<result_repr>()});
}

int add_strategy_functions(PyObject* module) { return PyModule_AddFunctions(module, kStrategyFunctions); }

}  // namespace tessarin::python
