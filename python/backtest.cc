// The Python weight-schedule backtest and its reports: the BarPrices and
// FillPolicy classes, backtest_weights (also as py_backtest_weights),
// py_tear_sheet and py_decompose_backtest. Each converts every argument into
// owned native values, then runs the core with the interpreter lock released.
#include <Python.h>

#include <cmath>
#include <optional>
#include <string>
#include <variant>

#include "backtest/attribution.h"
#include "backtest/tear_sheet.h"
#include "backtest/weight_backtest.h"
#include "bind/bind.h"
#include "format.h"
#include "portfolio_area.h"
#include "registry.h"
#include "schedule.h"
#include "text_template.h"

namespace tessarin::python {
namespace {

using bind::Ref;

// ---- BarPrices and FillPolicy -------------------------------------------------------

BarPrices make_bar(int64_t open, int64_t high, int64_t low, int64_t close) { return {open, high, low, close}; }

// The text lists the four fields in constructor order, so for BarPrices(100, 120, 95, 110) it
// reads "BarPrices(open=100, high=120, low=95, close=110)".
std::string bar_repr(const BarPrices& b) {
  return format_template("BarPrices(open={}, high={}, low={}, close={})", b.open, b.high, b.low, b.close);
}

// Exposes each price field under its Python name. The table must end with the kEndGetSet sentinel,
// because CPython walks a PyGetSetDef array until it reaches the zeroed entry.
PyGetSetDef kBarGetSet[] = {
    bind::member<&BarPrices::open>("open", "Opening price in cents."),
    bind::member<&BarPrices::high>("high", "Highest price in cents."),
    bind::member<&BarPrices::low>("low", "Lowest price in cents."),
    bind::member<&BarPrices::close>("close", "Closing price in cents."),
    bind::kEndGetSet,
};

// Both the scalar constructor and the vector constructor in add_bar_prices_class use this one
// signature, so its four names must stay in make_bar's parameter order.
constexpr char kBarSig[] = "BarPrices(open, high, low, close)";
constexpr char kBarDoc[] =
    "BarPrices(open, high, low, close)\n--\n\n"
    "One period's prices of a symbol, in int cents. Not validated here: backtest_weights refuses a "
    "price_schedule with a negative price or high < low by returning its empty result.";

// Looks up the policy's name in kFillPolicyNames, so the repr shows the enum value as an
// attribute-style name after "FillPolicy.".
std::string policy_repr(const FillPolicy& p) { return format_template("FillPolicy.{}", text_of(kFillPolicyNames, p)); }

constexpr char kSignalBarCloseSig[] = "signal_bar_close()";
constexpr char kSignalBarCloseDoc[] = "Fill period k's rebalance at period k's close.";
constexpr char kNextBarOpenSig[] = "next_bar_open()";
constexpr char kNextBarOpenDoc[] =
    "Fill period k's rebalance at the open of period k + 1 (or of fill_schedule entry k).";
constexpr char kNextBarTypicalSig[] = "next_bar_typical()";
// Integer floor division, e.g. high 120, low 95 and close 110 sum to 325, which fills at 108.
constexpr char kNextBarTypicalDoc[] =
    "Fill period k's rebalance at (high + low + close) // 3 of the bar next_bar_open would use.";

// Each static method takes no arguments and wraps one fixed enum value. Together with the class
// doc, these three are the ways the doc names for getting a FillPolicy.
PyMethodDef kPolicyMethods[] = {
    bind::static_method<kSignalBarCloseSig, [] { return bind::wrap<FillPolicy>(FillPolicy::SignalBarClose); },
                        kSignalBarCloseDoc>(),
    bind::static_method<kNextBarOpenSig, [] { return bind::wrap<FillPolicy>(FillPolicy::NextBarOpen); },
                        kNextBarOpenDoc>(),
    bind::static_method<kNextBarTypicalSig, [] { return bind::wrap<FillPolicy>(FillPolicy::NextBarTypical); },
                        kNextBarTypicalDoc>(),
    bind::kEndMethods,
};

constexpr char kPolicyDoc[] =
    "The price a period's rebalance fills at; made by signal_bar_close(), next_bar_open() or "
    "next_bar_typical().";

// ---- backtest_weights: arguments ----------------------------------------------------

// dict[key] as an owned reference, or null when absent. Held, because reading
// another value may run Python code that removes this one from the dict.
Ref dict_get(PyObject* dict, const char* key) {
  // The key string is owned by the Ref, so it is freed even when the lookup below throws.
  const Ref k = Ref::steal(bind::check(PyUnicode_FromString(key)));
  // PyDict_GetItemWithError returns a borrowed pointer, and null means either "absent" or "error".
  // PyErr_Occurred tells the two apart: only a set exception becomes ErrorAlreadySet, while plain
  // absence falls through as a null Ref.
  PyObject* v = PyDict_GetItemWithError(dict, k.get());
  if (v == nullptr && PyErr_Occurred()) throw bind::ErrorAlreadySet{};
  return Ref::borrow(v);
}

}  // namespace
}  // namespace tessarin::python

// The stop settings of a dict; absent keys keep their defaults, other keys are
// ignored. A key present with None is refused by the number conversion.
template <>
struct tessarin::bind::Converter<tessarin::StopConfig> {
  // A non-dict is refused with TypeError before any key is read. Each present key is converted in
  // turn, and the first conversion that fails ends the call.
  static StopConfig convert(PyObject* obj, std::string_view param) {
    if (!PyDict_Check(obj)) argument_error(PyExc_TypeError, param, "expected dict or None, got " + std::string(type_name(obj)));
    StopConfig cfg;
    // Passing the key as the parameter name makes a conversion error name the dict key (for
    // example "atr_period") rather than "stop_cfg".
    auto read = [&](const char* key, auto convert) {
      const Ref v = python::dict_get(obj, key);
      if (v.get() != nullptr) convert(v.get(), key);
    };
    read("fixed_stop_pct", [&](PyObject* v, const char* k) { cfg.fixed_stop_pct = to_double(v, k); });
    read("trailing_stop_pct", [&](PyObject* v, const char* k) { cfg.trailing_stop_pct = to_double(v, k); });
    read("atr_multiple", [&](PyObject* v, const char* k) { cfg.atr_multiple = to_double(v, k); });
    read("atr_period", [&](PyObject* v, const char* k) { cfg.atr_period = to_uint64(v, k); });
    return cfg;
  }
};

namespace tessarin::python {
namespace {

using Refusal = std::optional<std::string>;

// An absent option, or a matching length, gives no refusal. For example, a given length of 10
// against 12 periods gives "period_day_ordinal length (10) must match weight_schedule length
// (12)".
Refusal length_error(const char* name, const std::optional<size_t>& given, size_t expected) {
  if (!given || *given == expected) return std::nullopt;
  return std::string(name) + " length (" + std::to_string(*given) + ") must match weight_schedule length (" +
         std::to_string(expected) + ")";
}

Refusal stops_error(const StopConfig& cfg) {
  // A set fraction is refused when it is non-finite, below zero, or 1 and above. So 0.05 passes,
  // while 1.0, -0.1 and NaN are refused, and an unset value always passes.
  auto bad_fraction = [](const std::optional<double>& v) { return v && (!std::isfinite(*v) || *v < 0 || *v >= 1); };
  if (bad_fraction(cfg.fixed_stop_pct)) return "fixed_stop_pct must be finite and in (0, 1)";
  if (bad_fraction(cfg.trailing_stop_pct)) return "trailing_stop_pct must be finite and in (0, 1)";
  // The ATR multiple must be strictly positive: 0 is refused here, although a zero fraction passes
  // the check above.
  if (cfg.atr_multiple && (!std::isfinite(*cfg.atr_multiple) || *cfg.atr_multiple <= 0)) {
    return "atr_multiple must be finite and > 0";
  }
  if (cfg.atr_period == 0) return "atr_period must be >= 1";
  return std::nullopt;
}

template <class T>
std::optional<size_t> size_of(const std::optional<std::vector<T>>& v) {
  return v ? std::optional<size_t>(v->size()) : std::nullopt;
}

// The first refused option, in the order the options are listed.
Refusal options_error(const BacktestBridgeOptions& o, size_t periods) {
  // Runs the shared non-negative check only on options that are set.
  auto non_negative = [](const std::optional<int64_t>& v, const char* name) -> Refusal {
    return v ? non_negative_error(*v, name) : std::nullopt;
  };
  // Every refusal in the list is computed before the loop starts. The loop then returns the first
  // non-empty one, so when several options are bad, the message names the earliest one in this
  // list. The length checks compare against `periods`, which is the weight schedule's length.
  for (Refusal error : {o.quantity_step ? quantity_step_error(*o.quantity_step) : std::nullopt,
                        non_negative(o.min_order_value, "min_order_value"),
                        non_negative(o.max_order_value, "max_order_value"),
                        o.no_trade_band_bps ? band_error(*o.no_trade_band_bps) : std::nullopt,
                        non_negative(o.max_traded_value_per_month, "max_traded_value_per_month"),
                        length_error("period_day_ordinal", size_of(o.period_day_ordinal), periods),
                        length_error("period_month_ordinal", size_of(o.period_month_ordinal), periods),
                        length_error("fill_schedule", size_of(o.fill_schedule), periods),
                        o.stop_cfg ? stops_error(*o.stop_cfg) : std::nullopt}) {
    if (error) return error;
  }
  return std::nullopt;
}

// A run's result, or the message of the ValueError it ends in.
using WeightRun = std::variant<BacktestBridgeResult, std::string>;

// Runs without the interpreter lock.
WeightRun backtest_weights(const WeightSchedule& weights, const BarSchedule& prices, int64_t initial_cash,
                           const CostModel& cost_model, const FillPolicy& policy, double periods_per_year,
                           double risk_free, std::optional<StopConfig> stop_cfg, std::optional<int64_t> quantity_step,
                           std::optional<int64_t> min_order_value, std::optional<double> no_trade_band_bps,
                           std::optional<uint64_t> max_trades_per_rebalance, std::optional<int64_t> max_order_value,
                           std::optional<uint64_t> max_trades_per_day, std::optional<uint64_t> max_trades_per_month,
                           std::optional<int64_t> max_traded_value_per_month,
                           std::optional<std::vector<int64_t>> period_day_ordinal,
                           std::optional<std::vector<int64_t>> period_month_ordinal,
                           std::optional<BarSchedule> fill_schedule) {
  // Gathers the optional arguments into the one options struct that both the checks and the core
  // take.
  BacktestBridgeOptions o;
  o.stop_cfg = stop_cfg;
  o.quantity_step = quantity_step;
  o.min_order_value = min_order_value;
  o.no_trade_band_bps = no_trade_band_bps;
  o.max_trades_per_rebalance = max_trades_per_rebalance;
  o.max_order_value = max_order_value;
  o.max_trades_per_day = max_trades_per_day;
  o.max_trades_per_month = max_trades_per_month;
  o.max_traded_value_per_month = max_traded_value_per_month;
  // The per-period vectors and the fill schedule are moved in, since these by-value parameters are
  // not used after this point.
  o.period_day_ordinal = std::move(period_day_ordinal);
  o.period_month_ordinal = std::move(period_month_ordinal);
  o.fill_schedule = std::move(fill_schedule);
  // Bad options are refused before the core runs. The message travels back as the string
  // alternative and becomes a ValueError only in weight_run_result.
  if (Refusal error = options_error(o, weights.size())) return *error;
  BacktestBridgeResult result = backtest_weights_with_options(weights, prices, initial_cash, cost_model, policy, o,
                                                               periods_per_year, risk_free);
  // An unpriced holding discards the whole result and becomes a message, rather than yielding a
  // partial run.
  if (result.unpriced) return unpriced_holding_text(*result.unpriced);
  return result;
}

// ---- backtest_weights: result -------------------------------------------------------

PyObject* stop_event_dict(const BacktestStopEvent& e, SymbolTexts& texts) {
  // The Ref owns the new dict until release, so if any set_item throws, the partial dict is freed.
  // Index fields are widened to uint64_t for conversion.
  Ref dict = Ref::steal(bind::check(PyDict_New()));
  bind::set_item(dict.get(), "period_index", bind::to_py(static_cast<uint64_t>(e.period_index)));
  bind::set_item(dict.get(), "symbol", texts.get(e.symbol));
  bind::set_item(dict.get(), "trigger_price", bind::to_py(e.trigger_price));
  bind::set_item(dict.get(), "exit_price", bind::to_py(e.exit_price));
  bind::set_item(dict.get(), "reason", bind::to_py(stop_reason_text(e.reason)));
  return dict.release();
}

PyObject* weight_run_dict(const BacktestBridgeResult& r) {
  // The pause object lives until the function returns, so it spans building every nested list and
  // dict below.
  const CollectorPause pause;
  // One SymbolTexts serves holdings, symbol_returns and stop_events alike, so every symbol's
  // Python text comes from the same instance for the whole result.
  SymbolTexts texts;
  Ref dict = Ref::steal(bind::check(PyDict_New()));
  bind::set_item(dict.get(), "returns", bind::to_py(r.returns));
  bind::set_item(dict.get(), "equity_curve", bind::to_py(r.equity_curve));
  bind::set_item(dict.get(), "final_cash", bind::to_py(r.final_cash));
  bind::set_item(dict.get(), "metrics", metrics_or_none(r.metrics));
  bind::set_item(dict.get(), "skipped_rebalances",
           bind::list_of(r.skipped_rebalances, [](size_t k) { return bind::to_py(static_cast<uint64_t>(k)); }));
  bind::set_item(dict.get(), "holdings", weight_rows_list(r.holdings, texts));
  bind::set_item(dict.get(), "symbol_returns", weight_rows_list(r.symbol_returns, texts));
  bind::set_item(dict.get(), "stop_events",
           bind::list_of(r.stop_events, [&](const BacktestStopEvent& e) { return stop_event_dict(e, texts); }));
  return dict.release();
}

PyObject* weight_run_result(const WeightRun& run) {
  // The error alternative raises ValueError here, outside the lock-free part, since it creates a
  // Python exception. Otherwise the result is converted to its dict.
  if (const auto* error = std::get_if<std::string>(&run)) bind::raise(PyExc_ValueError, *error);
  return weight_run_dict(std::get<BacktestBridgeResult>(run));
}

// ---- py_tear_sheet ------------------------------------------------------------------

// The value of `key`, or ValueError "backtest_result missing <key>".
Ref required_key(PyObject* dict, const char* key) {
  // Absence, not a None value, triggers the error: a key present with None is handed on to the
  // caller's conversion.
  Ref v = dict_get(dict, key);
  if (v.get() == nullptr) bind::raise(PyExc_ValueError, std::string("backtest_result missing ") + key);
  return v;
}

PyObject* drawdown_event_dict(const DrawdownEvent& e) {
  Ref dict = Ref::steal(bind::check(PyDict_New()));
  // An unset recovery index becomes None in the dict, for a drawdown that has not recovered by the
  // end of the curve.
  std::optional<uint64_t> recovery;
  if (e.recovery_index) recovery = *e.recovery_index;
  bind::set_item(dict.get(), "drawdown_pct", bind::to_py(e.drawdown_pct));
  bind::set_item(dict.get(), "underwater_periods", bind::to_py(static_cast<uint64_t>(e.underwater_periods)));
  bind::set_item(dict.get(), "peak_index", bind::to_py(static_cast<uint64_t>(e.peak_index)));
  bind::set_item(dict.get(), "trough_index", bind::to_py(static_cast<uint64_t>(e.trough_index)));
  bind::set_item(dict.get(), "recovery_index", bind::to_py(recovery));
  return dict.release();
}

PyObject* tear_sheet_dict(const TearSheet& t) {
  Ref dict = Ref::steal(bind::check(PyDict_New()));
  // One Python list per row, so monthly_returns is a list of lists of floats.
  bind::set_item(dict.get(), "monthly_returns",
           bind::list_of(t.monthly_returns, [](const std::vector<double>& row) { return bind::to_py(row); }));
  bind::set_item(dict.get(), "rolling_sharpe", bind::to_py(t.rolling_sharpe));
  // Trade counts are grouped under their own nested dict. release() hands that dict to set_item
  // the same way the to_py values are handed over in the other set_item calls.
  Ref trades = Ref::steal(bind::check(PyDict_New()));
  bind::set_item(trades.get(), "trade_count", bind::to_py(t.trade_count));
  bind::set_item(trades.get(), "open_trade_count", bind::to_py(t.open_trade_count));
  bind::set_item(trades.get(), "closed_trade_count", bind::to_py(t.closed_trade_count));
  bind::set_item(dict.get(), "trade_analytics", trades.release());
  bind::set_item(dict.get(), "drawdown_events", bind::list_of(t.drawdown_events, drawdown_event_dict));
  return dict.release();
}

// A backtest_weights result dict, read back into the fields the tear sheet uses.
struct TearSheetSource {
  // Only returns, equity_curve, holdings and symbol_returns are filled by the converter. The other
  // fields keep their default values.
  BacktestBridgeResult result;
};

}  // namespace
}  // namespace tessarin::python

template <>
struct tessarin::bind::Converter<tessarin::python::TearSheetSource> {
  // Any key missing from the four raises ValueError naming it. Extra keys in a backtest_weights
  // result, such as final_cash, metrics and stop_events, are ignored, so a result dict passes
  // straight back in.
  static python::TearSheetSource convert(PyObject* source, std::string_view param) {
    if (!PyDict_Check(source)) argument_error(PyExc_TypeError, param, "expected dict, got " + std::string(type_name(source)));
    using python::required_key;
    python::TearSheetSource s;
    // The returns pass through the FloatSeries conversion and are copied out to a plain vector, so
    // the native run owns them.
    s.result.returns = FloatSeries::from(required_key(source, "returns").get(), "returns").to_vector();
    s.result.equity_curve = python::int_list_arg(required_key(source, "equity_curve").get(), "equity_curve");
    s.result.holdings = python::weight_schedule_arg(required_key(source, "holdings").get(), "holdings");
    s.result.symbol_returns = python::weight_schedule_arg(required_key(source, "symbol_returns").get(), "symbol_returns");
    return s;
  }
};

namespace tessarin::python {
namespace {

// Runs without the interpreter lock.
TearSheet py_tear_sheet(const TearSheetSource& source, uint64_t rolling_window, uint64_t periods_per_year) {
  // The window arrives as uint64_t and is narrowed to size_t for the core, while periods_per_year
  // is passed as an integer.
  return tear_sheet(source.result, static_cast<size_t>(rolling_window), periods_per_year);
}

// ---- py_decompose_backtest ----------------------------------------------------------

PyObject* attribution_trade_dict(const AttributionTrade& t, SymbolTexts& texts) {
  Ref dict = Ref::steal(bind::check(PyDict_New()));
  // An unset exit index becomes None in the dict; for example, a holding that lasts to the end of
  // the schedule has no exit period.
  std::optional<uint64_t> exit;
  if (t.exit_index) exit = *t.exit_index;
  bind::set_item(dict.get(), "symbol", texts.get(t.symbol));
  bind::set_item(dict.get(), "entry_index", bind::to_py(static_cast<uint64_t>(t.entry_index)));
  bind::set_item(dict.get(), "exit_index", bind::to_py(exit));
  bind::set_item(dict.get(), "entry_weight", bind::to_py(t.entry_weight));
  bind::set_item(dict.get(), "exit_weight", bind::to_py(t.exit_weight));
  return dict.release();
}

PyObject* attribution_dict(const AttributionResult& r) {
  // As in weight_run_dict, the pause spans the whole build, and one SymbolTexts serves both the
  // contribution tables and the trades.
  const CollectorPause pause;
  SymbolTexts texts;
  Ref dict = Ref::steal(bind::check(PyDict_New()));
  bind::set_item(dict.get(), "contributions", weight_rows_list(r.contributions, texts));
  bind::set_item(dict.get(), "cumulative_contributions", weight_rows_list(r.cumulative_contributions, texts));
  bind::set_item(dict.get(), "trades",
           bind::list_of(r.trades, [&](const AttributionTrade& t) { return attribution_trade_dict(t, texts); }));
  return dict.release();
}

// ---- tables -------------------------------------------------------------------------

#define TESSARIN_BACKTEST_WEIGHTS_PARAMS                                                                       \
  "(weight_schedule, price_schedule, initial_cash, cost_model, fill_policy, periods_per_year=252.0, "          \
  "risk_free=0.0, stop_cfg=None, quantity_step=None, min_order_value=None, no_trade_band_bps=None, "           \
  "max_trades_per_rebalance=None, max_order_value=None, max_trades_per_day=None, max_trades_per_month=None, " \
  "max_traded_value_per_month=None, period_day_ordinal=None, period_month_ordinal=None, fill_schedule=None)"

// Both names share one parameter text and one native function, so the two spellings accept the
// same arguments and return the same dict.
constexpr char kBacktestWeightsSig[] = "backtest_weights" TESSARIN_BACKTEST_WEIGHTS_PARAMS;
constexpr char kPyBacktestWeightsSig[] = "py_backtest_weights" TESSARIN_BACKTEST_WEIGHTS_PARAMS;
#undef TESSARIN_BACKTEST_WEIGHTS_PARAMS

constexpr char kBacktestWeightsDoc[] =
    "Simulate portfolio returns from a pre-computed weight schedule.\n"
    "\n"
    "Each period k rebalances to weight_schedule[k] (a sequence of (symbol, weight) pairs) at the price\n"
    "fill_policy picks: the close of price_schedule[k], or the open or typical price of the next bar\n"
    "(price_schedule[k + 1], or fill_schedule[k] when given; an empty fill_schedule entry, or the last\n"
    "period without one, skips that rebalance). Protective stops (stop_cfg keys fixed_stop_pct,\n"
    "trailing_stop_pct, atr_multiple, atr_period) close positions at the period's close; trade caps\n"
    "apply per rebalance, per day (period_day_ordinal) and per month (period_month_ordinal). Returns,\n"
    "holdings and equity are measured at each period's close. The interpreter lock is released while\n"
    "the backtest runs.\n"
    "\n"
    "Returns a dict: returns, equity_curve (cents, initial cash first), final_cash, metrics (Metrics or\n"
    "None), skipped_rebalances, holdings and symbol_returns (per period, (symbol, value) sorted by symbol)\n"
    "and stop_events. Malformed schedules (a negative price, high < low, a non-finite weight, lengths\n"
    "that differ) or initial_cash <= 0 give the empty result; a held symbol without a price raises\n"
    "ValueError \"unpriced holding <symbol> at period <k> (fill|close)\".";
constexpr char kPyBacktestWeightsDoc[] = "Backward-compatible alias for older callers using ``py_backtest_weights``.";

constexpr char kTearSheetSig[] = "py_tear_sheet(backtest_result, rolling_window=63, periods_per_year=252)";
constexpr char kTearSheetDoc[] =
    "Tear sheet of a backtest_weights result dict: monthly_returns (months of 21 periods, 12 to a row),\n"
    "rolling_sharpe, trade_analytics (trade, open and closed counts of the holdings' holding periods)\n"
    "and drawdown_events of the equity curve.";
constexpr char kDecomposeSig[] = "py_decompose_backtest(weight_schedule, return_schedule)";
constexpr char kDecomposeDoc[] =
    "Per-symbol return contributions (weight times return of each period), their running sums, and the\n"
    "holding periods of the weight schedule as trades. Schedules of different lengths give empty lists.";

// Each entry pairs a text signature and a native function, whose parameter count is checked
// against the text at compile time, with the converter that turns the native result into Python
// objects under ReleaseLock. decompose_backtest is bound directly, with its arguments converted by
// their own types.
PyMethodDef kBacktestFunctions[] = {
    bind::function<kBacktestWeightsSig, backtest_weights, kBacktestWeightsDoc,
                   bind::ReleaseLock<weight_run_result>>(),
    bind::function<kPyBacktestWeightsSig, backtest_weights, kPyBacktestWeightsDoc,
                   bind::ReleaseLock<weight_run_result>>(),
    bind::function<kDecomposeSig, decompose_backtest, kDecomposeDoc, bind::ReleaseLock<attribution_dict>>(),
    bind::function<kTearSheetSig, py_tear_sheet, kTearSheetDoc, bind::ReleaseLock<tear_sheet_dict>>(),
    bind::kEndMethods,
};

}  // namespace

// Registers the class with its field accessors, repr, and both constructors built from make_bar,
// and returns add_class's status to the module's init code.
int add_bar_prices_class(PyObject* m) {
  return bind::add_class<BarPrices>(m, {"tessarin.BarPrices", kBarDoc, nullptr, kBarGetSet, bind::repr<bar_repr>(),
                                        bind::constructor<BarPrices, kBarSig, make_bar>(),
                                        bind::vector_constructor<BarPrices, kBarSig, make_bar>()});
}

// No member table and no constructor are passed, so the class's methods are only the three static
// methods in kPolicyMethods.
int add_fill_policy_class(PyObject* m) {
  return bind::add_class<FillPolicy>(
      m, {"tessarin.FillPolicy", kPolicyDoc, kPolicyMethods, nullptr, bind::repr<policy_repr>()});
}

// PyModule_AddFunctions returns 0 on success and -1 with an exception set, which is passed
// straight to the caller.
int add_weight_backtest_functions(PyObject* module) { return PyModule_AddFunctions(module, kBacktestFunctions); }

}  // namespace tessarin::python
