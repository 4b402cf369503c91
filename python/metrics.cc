// The Python metrics surface: the Metrics class and the module functions over
// return and equity series. Series arguments are any sequence of numbers; a
// one-dimensional float64 NumPy array is read in place.
#include <string>

#include "format.h"
#include "portfolio_area.h"
#include "registry.h"
#include "text_template.h"

namespace tessarin::python {
namespace {

using bind::getter;
using bind::member;

// ---- Metrics ----------------------------------------------------------------------

std::string metrics_repr(const Metrics& m) {
  // The three ratio fields are multiplied by 100 before formatting so they print as percents (a
  // total_return of 0.05 is passed as 5.0); sharpe is passed unscaled.
  return format_template("Metrics(total_return={:.2}%, sharpe={:.2}, max_drawdown={:.2}%, win_rate={:.1}%)",
                         m.total_return * 100.0, m.sharpe, m.max_drawdown * 100.0, m.win_rate * 100.0);
}

// Each entry exposes one Metrics field under the same Python name; bind::kEndGetSet closes the
// table.
PyGetSetDef kMetricsGetSet[] = {
    member<&Metrics::total_return>("total_return"),
    member<&Metrics::cagr>("cagr"),
    member<&Metrics::volatility>("volatility"),
    member<&Metrics::sharpe>("sharpe"),
    member<&Metrics::sortino>("sortino"),
    member<&Metrics::max_drawdown>("max_drawdown"),
    member<&Metrics::calmar>("calmar"),
    member<&Metrics::num_periods>("num_periods"),
    member<&Metrics::winning_periods>("winning_periods"),
    member<&Metrics::losing_periods>("losing_periods"),
    member<&Metrics::cvar_95>("cvar_95"),
    member<&Metrics::win_rate>("win_rate"),
    member<&Metrics::profit_factor>("profit_factor"),
    member<&Metrics::payoff_ratio>("payoff_ratio"),
    member<&Metrics::kelly>("kelly"),
    bind::kEndGetSet,
};

// Used as the docstring of the tessarin.Metrics type that add_metrics_class registers.
constexpr char kMetricsDoc[] =
    "Performance metrics of a return series: returns, risk, drawdown and win/loss statistics.";

// ---- functions --------------------------------------------------------------------

PyObject* py_compute_metrics(std::span<const double> returns, double periods_per_year, double risk_free) {
  // compute_metrics gives an empty optional in the cases kComputeMetricsDoc lists, and
  // metrics_or_none turns that into None rather than raising.
  return metrics_or_none(compute_metrics(returns, periods_per_year, risk_free));
}

// Builds one dict per drawdown episode; each index is stored under two keys so both key spellings
// stay readable.
PyObject* drawdown_dict(const DrawdownEvent& e) {
  bind::Ref dict = bind::Ref::steal(bind::check(PyDict_New()));
  // The copies pin each count and index to uint64_t, so every index key is converted through the
  // same to_py overload.
  const uint64_t underwater = e.underwater_periods;
  const uint64_t peak = e.peak_index;
  const uint64_t trough = e.trough_index;
  // Copied into an optional of the same integer type, left empty when e.recovery_index is empty.
  std::optional<uint64_t> recovery;
  if (e.recovery_index) recovery = *e.recovery_index;
  // The value is stolen first, so it is released whether or not the insert succeeds;
  // PyDict_SetItemString adds its own reference and does not take the caller's.
  auto set = [&](const char* key, PyObject* value) {
    bind::Ref owned = bind::Ref::steal(value);
    if (PyDict_SetItemString(dict.get(), key, owned.get()) < 0) throw bind::ErrorAlreadySet{};
  };
  // Older callers read the *_date keys; they carry the same indices.
  set("drawdown_pct", bind::to_py(e.drawdown_pct));
  set("underwater_periods", bind::to_py(underwater));
  set("underwater_days", bind::to_py(underwater));
  set("peak_index", bind::to_py(peak));
  set("peak_date", bind::to_py(peak));
  set("trough_index", bind::to_py(trough));
  set("trough_date", bind::to_py(trough));
  set("recovery_index", bind::to_py(recovery));
  set("recovery_date", bind::to_py(recovery));
  // Ownership of the finished dict passes to bind::list_of, which collects one per episode.
  return dict.release();
}

PyObject* py_drawdown_series(std::span<const double> equity) {
  // One dict per episode, in the order drawdown_series returns them.
  return bind::list_of(drawdown_series(equity), drawdown_dict);
}

constexpr char kComputeMetricsSig[] = "py_compute_metrics(returns, periods_per_year=252.0, risk_free=0.0)";
constexpr char kComputeMetricsDoc[] =
    "Performance metrics of periodic simple returns (risk_free is a rate per period); None for an empty series "
    "or a periods_per_year that is not a finite positive number.";
constexpr char kDrawdownSeriesSig[] = "py_drawdown_series(equity)";
constexpr char kDrawdownSeriesDoc[] =
    "Drawdown episodes of an equity curve, in order of their peaks, as dicts of indices into the curve.";
// Although it is a rolling function, this one sits in kMetricFunctions and is registered with the
// other metric functions.
constexpr char kRollingMaxDrawdownSig[] = "py_rolling_max_drawdown(equity, window)";
constexpr char kRollingMaxDrawdownDoc[] =
    "Largest drawdown within each trailing window of an equity curve; NaN until the window is full.";
// Registered through kRollingFunctions, which module.cc adds later than kMetricFunctions.
constexpr char kRollingSharpeSig[] = "py_rolling_sharpe(returns, window, periods_per_year=252)";
constexpr char kRollingSharpeDoc[] =
    "Annualized Sharpe ratio (no risk-free rate) of each trailing window of returns; NaN until the window is full.";
constexpr char kRollingVolatilitySig[] = "py_rolling_volatility(returns, window, periods_per_year=252)";
constexpr char kRollingVolatilityDoc[] =
    "Annualized volatility of each trailing window of returns; NaN until the window is full.";

// Added by add_metric_functions, the first function step in module.cc's registration order.
PyMethodDef kMetricFunctions[] = {
    bind::function<kComputeMetricsSig, py_compute_metrics, kComputeMetricsDoc>(),
    bind::function<kDrawdownSeriesSig, py_drawdown_series, kDrawdownSeriesDoc>(),
    bind::function<kRollingMaxDrawdownSig, rolling_max_drawdown, kRollingMaxDrawdownDoc>(),
    bind::kEndMethods,
};

// Kept apart from kMetricFunctions so module.cc can register it at its own place, after the
// cross-validation functions.
PyMethodDef kRollingFunctions[] = {
    bind::function<kRollingSharpeSig, rolling_sharpe, kRollingSharpeDoc>(),
    bind::function<kRollingVolatilitySig, rolling_volatility, kRollingVolatilityDoc>(),
    bind::kEndMethods,
};

}  // namespace

// Outside the unnamed namespace, so other files can use it for the same result-or-None conversion.
PyObject* metrics_or_none(const std::optional<Metrics>& metrics) {
  return metrics ? bind::wrap<Metrics>(*metrics) : bind::none();
}

int add_metrics_class(PyObject* m) {
  return bind::add_class<Metrics>(
      m, {"tessarin.Metrics", kMetricsDoc, nullptr, kMetricsGetSet, bind::repr<metrics_repr>()});
}

// Returns 0 on success and -1 with an exception set, as each registration step must.
int add_metric_functions(PyObject* module) { return PyModule_AddFunctions(module, kMetricFunctions); }

// Called separately from add_metric_functions so the rolling functions take their own place in the
// module's function order.
int add_rolling_metric_functions(PyObject* module) { return PyModule_AddFunctions(module, kRollingFunctions); }

}  // namespace tessarin::python
