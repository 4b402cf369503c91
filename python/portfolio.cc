// The Python CostModel and Portfolio classes. Methods that change a portfolio
// take exclusive access; queries take shared access. Money crosses as int
// cents, quantities as int micro-shares.
#include <cmath>
#include <string>

#include "exchange_area.h"
#include "format.h"
#include "parsers.h"
#include "portfolio/fixed_point.h"
#include "portfolio/portfolio_file.h"
#include "portfolio_area.h"
#include "registry.h"
#include "saturating.h"
#include "text_template.h"

namespace tessarin::python {
namespace {

using bind::method;

// ---- argument conversions ---------------------------------------------------------

// The two elements of one (symbol, value) pair of a list argument. The value is
// held: when the pair is a list, converting the value may run Python code that
// empties that list, leaving the value owned by nobody else.
std::pair<Symbol, bind::Ref> pair_arg(PyObject* item, std::string_view param, const char* shape) {
  // Any sequence of exactly two items is accepted, e.g. ("AAPL", 18950) or ["AAPL", 0.5]. A
  // one-item ("AAPL",) raises TypeError naming length 1.
  const std::vector<bind::Ref> pair = bind::to_object_list(item, param);
  if (pair.size() != 2) {
    bind::argument_error(PyExc_TypeError, param,
                         std::string("expected a sequence of ") + shape + " pairs, found one of length " +
                             std::to_string(pair.size()));
  }
  // The symbol is parsed before the caller converts the value, so an over-long symbol raises
  // ValueError even when the value also has the wrong type.
  return {parse_symbol(bind::to_text(pair[0].get(), param)), bind::Ref::borrow(pair[1].get())};
}

// A dict is refused: its iteration would silently yield only the keys.
std::vector<bind::Ref> pair_list(PyObject* obj, std::string_view param) {
  // Any other iterable goes through to_object_list, so lists, tuples and generators of pairs are
  // all accepted.
  if (PyDict_Check(obj)) bind::argument_error(PyExc_TypeError, param, "expected a sequence of pairs, got dict");
  return bind::to_object_list(obj, param);
}

// A file path given as str or os.PathLike giving str, in UTF-8.
struct FilePath {
  // Holds the path text that save_portfolio and load_portfolio receive.
  std::string utf8;
};

}  // namespace
}  // namespace tessarin::python

template <>
struct tessarin::bind::Converter<tessarin::python::FilePath> {
  // PyOS_FSPath returns a str or bytes argument as it is and calls __fspath__ on other objects. A
  // NULL result means a Python exception is already set, which ErrorAlreadySet carries out.
  static python::FilePath convert(PyObject* o, std::string_view p) {
    Ref path = Ref::steal(PyOS_FSPath(o));
    if (path.get() == nullptr) throw ErrorAlreadySet{};
    // The text is copied into an owned string because path is released when this function returns.
    return {std::string(to_text(path.get(), p))};
  }
};

namespace tessarin::python {
namespace {

// ---- setter checks ----------------------------------------------------------------

void raise_if(const std::optional<std::string>& error) {
  // Turns a check's message into ValueError; an empty optional means the value passed.
  if (error) bind::raise(PyExc_ValueError, *error);
}

// The check runs before the assignment, so a rejected step leaves the previous value in place.
void set_quantity_step(Portfolio& p, int64_t step) {
  raise_if(quantity_step_error(step));
  p.quantity_step = step;
}

// Shared by min_order_value, max_order_value and max_rebalance_notional; name only labels the
// error message.
void set_non_negative(int64_t& field, int64_t value, const char* name) {
  raise_if(non_negative_error(value, name));
  field = value;
}

void set_band(Portfolio& p, double bps) {
  raise_if(band_error(bps));
  p.no_trade_band_bps = bps;
}

// The cap goes through the optional conversion and is stored without any range check of its own.
std::optional<uint64_t> trade_cap(PyObject* value, std::string_view name) {
  return bind::from_py<std::optional<uint64_t>>(value, name);
}

// ---- CostModel --------------------------------------------------------------------

CostModel make_cost_model(double commission_bps, double slippage_bps, int64_t min_commission) {
  // Values are stored as given. Unlike the Portfolio settings, none of them is checked here.
  CostModel c;
  c.commission_bps = commission_bps;
  c.slippage_bps = slippage_bps;
  c.min_commission = min_commission;
  return c;
}

// Prints the three fields in constructor order, so the repr reads like the call that built the
// model.
std::string cost_model_repr(const CostModel& c) {
  return format_template("CostModel(commission_bps={}, slippage_bps={}, min_commission={})", c.commission_bps,
                         c.slippage_bps, c.min_commission);
}

// The signature also heads the doc string, which is where CPython reads the text signature from.
constexpr char kCostModelSig[] = "CostModel(commission_bps=0.0, slippage_bps=0.0, min_commission=0)";
constexpr char kCostModelDoc[] =
    "CostModel(commission_bps=0.0, slippage_bps=0.0, min_commission=0)\n--\n\n"
    "Transaction costs of a portfolio: a commission in basis points of notional with a minimum in cents, and "
    "a price slippage in basis points (buys pay more, sells receive less).";
constexpr char kZeroSig[] = "zero()";
constexpr char kZeroDoc[] = "The cost model without commission or slippage.";
constexpr char kComputeCostSig[] = "compute_cost($self, notional)";
constexpr char kComputeCostDoc[] = "Commission in cents of one fill of the given notional (cents, either sign).";

// zero is a static method that returns a new wrapped model. compute_cost takes a notional in cents
// of either sign.
PyMethodDef kCostModelMethods[] = {
    bind::static_method<kZeroSig, [] { return bind::wrap<CostModel>(CostModel::zero()); }, kZeroDoc>(),
    method<kComputeCostSig, [](const CostModel& c, int64_t notional) { return c.compute_cost(notional); },
           kComputeCostDoc>(),
    bind::kEndMethods,
};

// ---- Portfolio: construction and settings ---------------------------------------------

Portfolio make_portfolio(int64_t initial_cash, const CostModel& cost_model, std::optional<int64_t> quantity_step,
                         std::optional<int64_t> min_order_value, std::optional<int64_t> max_order_value,
                         std::optional<double> no_trade_band_bps, std::optional<uint64_t> max_trades_per_rebalance,
                         std::optional<int64_t> max_rebalance_notional) {
  // The portfolio is built first, and then each keyword that was given goes through the same
  // checked setters the properties use. A None keyword keeps the constructor's value, and a bad
  // one raises before the object is returned.
  Portfolio p(initial_cash, cost_model);
  if (quantity_step) set_quantity_step(p, *quantity_step);
  if (min_order_value) set_non_negative(p.min_order_value, *min_order_value, "min_order_value");
  if (max_order_value) set_non_negative(p.max_order_value, *max_order_value, "max_order_value");
  if (no_trade_band_bps) set_band(p, *no_trade_band_bps);
  // Unlike the other keywords, this one is assigned even when None. The constructor's value is
  // therefore replaced by "no cap" whenever the keyword is omitted.
  p.max_trades_per_rebalance = max_trades_per_rebalance;
  if (max_rebalance_notional) set_non_negative(p.max_rebalance_notional, *max_rebalance_notional, "max_rebalance_notional");
  return p;
}

// Cash in cents is divided by 100 for display, e.g. 1234567 becomes 12345.67. returns= counts the
// recorded periods.
std::string portfolio_repr(const Portfolio& p) {
  return format_template("Portfolio(cash=${:.2}, returns={})", static_cast<double>(p.cash()) / 100.0,
                         p.returns().size());
}

// NaN and infinities are refused before rounding. The product is in micro-shares: 0.25 gives
// 250000, while 1e-7 gives 0.1, rounds to 0 and then fails the positive check.
void set_quantity_step_fraction(Portfolio& p, double fraction) {
  if (!std::isfinite(fraction)) bind::raise(PyExc_ValueError, "quantity_step fraction must be finite");
  set_quantity_step(p, saturating_round(fraction * static_cast<double>(kMicrosPerShare)));
}

// cash and the last_rebalance_* values are read-only. Every setter reuses the constructor's
// checks, so an assignment raises ValueError where construction would.
PyGetSetDef kPortfolioGetSet[] = {
    bind::getter<[](const Portfolio& p) { return p.cash(); }>("cash", "Cash in cents."),
    bind::property<[](const Portfolio& p) { return p.quantity_step; },
                   [](Portfolio& p, PyObject* v) { set_quantity_step(p, bind::to_int64(v, "quantity_step")); }>(
        "quantity_step", "Order sizing granularity in micro-shares (positive)."),
    bind::property<[](const Portfolio& p) { return p.min_order_value; },
                   [](Portfolio& p, PyObject* v) {
                     set_non_negative(p.min_order_value, bind::to_int64(v, "min_order_value"), "min_order_value");
                   }>("min_order_value", "Orders of a smaller notional (cents) are skipped; 0 = no minimum."),
    bind::property<[](const Portfolio& p) { return p.max_order_value; },
                   [](Portfolio& p, PyObject* v) {
                     set_non_negative(p.max_order_value, bind::to_int64(v, "max_order_value"), "max_order_value");
                   }>("max_order_value", "Orders of a larger notional (cents) are truncated; 0 = no maximum."),
    bind::property<[](const Portfolio& p) { return p.no_trade_band_bps; },
                   [](Portfolio& p, PyObject* v) { set_band(p, bind::to_double(v, "no_trade_band_bps")); }>(
        "no_trade_band_bps", "Drift in basis points of equity within which a position is left alone; 0 = no band."),
    bind::property<[](const Portfolio& p) { return bind::to_py(p.max_trades_per_rebalance); },
                   [](Portfolio& p, PyObject* v) {
                     // The docstring gives None as the no-cap value, and the getter converts the
                     // stored optional back the same way.
                     p.max_trades_per_rebalance = trade_cap(v, "max_trades_per_rebalance");
                   }>("max_trades_per_rebalance", "Cap on orders per rebalance_simple, or None."),
    bind::property<[](const Portfolio& p) { return p.max_rebalance_notional; },
                   [](Portfolio& p, PyObject* v) {
                     set_non_negative(p.max_rebalance_notional, bind::to_int64(v, "max_rebalance_notional"),
                                      "max_rebalance_notional");
                   }>("max_rebalance_notional", "Cap on total notional (cents) per rebalance_simple; 0 = no cap."),
    bind::getter<[](const Portfolio& p) { return p.last_rebalance_order_count(); }>(
        "last_rebalance_order_count", "Orders planned by the latest rebalance_simple."),
    bind::getter<[](const Portfolio& p) { return p.last_rebalance_notional(); }>(
        "last_rebalance_notional", "Notional (cents, at reference prices) of those orders."),
    bind::kEndGetSet,
};

// ---- Portfolio: queries ---------------------------------------------------------------

PyObject* position(const Portfolio& p, Symbol symbol) {
  // The Position found is wrapped as a Python object; a symbol that was never filled gives None.
  const Position* held = p.position(symbol);
  return held != nullptr ? bind::wrap<Position>(*held) : bind::none();
}

PyObject* positions(const Portfolio& p) {
  // Entries are added in the order p.positions() yields them, and each key is a fresh str of the
  // symbol text.
  bind::Ref dict = bind::Ref::steal(bind::check(PyDict_New()));
  for (const auto& [symbol, held] : p.positions()) {
    bind::Ref key = bind::Ref::steal(bind::to_py(symbol.text()));
    bind::Ref value = bind::Ref::steal(bind::wrap<Position>(held));
    // On failure, the Refs release the dict and the pending key and value as the exception leaves.
    if (PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) throw bind::ErrorAlreadySet{};
  }
  return dict.release();
}

// Order and duplicates are kept, because a list of tuples is built rather than a dict.
PyObject* weight_list(const std::vector<SymbolWeight>& weights) {
  return bind::list_of(weights, [](const SymbolWeight& w) { return bind::tuple_of(w.first.text(), w.second); });
}

// Converted to a dict, so a symbol listed twice keeps only its later weight.
PyObject* weight_dict(const std::vector<SymbolWeight>& weights) {
  bind::Ref dict = bind::Ref::steal(bind::check(PyDict_New()));
  for (const auto& [symbol, weight] : weights) {
    bind::Ref key = bind::Ref::steal(bind::to_py(symbol.text()));
    bind::Ref value = bind::Ref::steal(bind::to_py(weight));
    if (PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) throw bind::ErrorAlreadySet{};
  }
  return dict.release();
}

PyObject* snapshot(const Portfolio& p, const std::vector<PricePair>& prices) {
  // The snapshot is computed once, before any Python object is built.
  const PortfolioSnapshot s = p.snapshot(prices);
  bind::Ref dict = bind::Ref::steal(bind::check(PyDict_New()));
  // The value is stolen into a Ref first, so it is released whether or not the insert succeeds.
  auto set = [&](const char* key, PyObject* value) {
    bind::Ref owned = bind::Ref::steal(value);
    if (PyDict_SetItemString(dict.get(), key, owned.get()) < 0) throw bind::ErrorAlreadySet{};
  };
  set("cash", bind::to_py(s.cash));
  set("equity", bind::to_py(s.equity));
  set("num_positions", bind::to_py(static_cast<uint64_t>(s.open_positions)));
  set("total_realized_pnl", bind::to_py(s.total_realized_pnl));
  set("weights", weight_dict(s.weights));
  // The dict has five keys; weights is a nested dict built by weight_dict.
  return dict.release();
}

// metrics_or_none turns a missing result into None, which the method doc ties to having no
// recorded returns.
PyObject* compute_portfolio_metrics(const Portfolio& p, double periods_per_year, double risk_free) {
  return metrics_or_none(compute_metrics(p.returns(), periods_per_year, risk_free));
}

// ---- Portfolio: changes ---------------------------------------------------------------

void rebalance_simple(Portfolio& p, const std::vector<TargetWeight>& targets, const std::vector<PricePair>& prices) {
  // Fills at the listed prices; sizing limits come from the portfolio's own settings.
  p.rebalance_simple(targets, prices);
}

// The exchanges are driven in the same call, so they are borrowed exclusively.
void rebalance_lob(Portfolio& p, const std::vector<TargetWeight>& targets, MultiExchange& exchanges) {
  // The targets are the same (symbol, weight) list that rebalance_simple takes.
  p.rebalance_lob(targets, exchanges);
}

// ---- Portfolio: file ------------------------------------------------------------------

void save_json(const Portfolio& p, const FilePath& path) { bind::value_or_raise(save_portfolio(p, path.utf8)); }

// Registered as a static method. A failed load raises through value_or_raise; otherwise the loaded
// portfolio is wrapped.
PyObject* load_json(const FilePath& path) {
  return bind::wrap<Portfolio>(bind::value_or_raise(load_portfolio(path.utf8)));
}

constexpr char kPortfolioSig[] =
    "Portfolio(initial_cash, cost_model, quantity_step=None, min_order_value=None, max_order_value=None, "
    "no_trade_band_bps=None, max_trades_per_rebalance=None, max_rebalance_notional=None)";
// One share is 1_000_000 micro-shares, so 2.5 shares is passed as 2500000.
constexpr char kPortfolioDoc[] =
    "Portfolio(initial_cash, cost_model, quantity_step=None, min_order_value=None, max_order_value=None, "
    "no_trade_band_bps=None, max_trades_per_rebalance=None, max_rebalance_notional=None)\n--\n\n"
    "Portfolio: tracks cash, positions, and returns.\n\n"
    "Cash and prices are int cents, quantities int micro-shares (1 share = 1_000_000). Rebalancing fills at "
    "the given prices (rebalance_simple) or through the books of a MultiExchange (rebalance_lob).";
constexpr char kFractionSig[] = "set_quantity_step_fraction($self, fraction)";
constexpr char kFractionDoc[] = "Set quantity_step from a fraction of a share (0.001 gives 1000 micro-shares).";
constexpr char kPositionSig[] = "position($self, symbol)";
constexpr char kPositionDoc[] = "The Position of symbol, or None if it was never filled.";
constexpr char kPositionsSig[] = "positions($self)";
constexpr char kPositionsDoc[] =
    "Every position ever filled, closed ones included, as a dict {symbol: Position} in ascending symbol order.";
constexpr char kTotalEquitySig[] = "total_equity($self, prices)";
constexpr char kTotalEquityDoc[] = "Cash plus the value of every priced position, in cents.";
constexpr char kCurrentWeightsSig[] = "current_weights($self, prices)";
constexpr char kCurrentWeightsDoc[] =
    "(symbol, weight) pairs of the open positions in ascending symbol order: value / equity at the given "
    "prices, 0.0 for an unpriced position; empty when equity is 0.";
constexpr char kReturnsSig[] = "returns($self)";
constexpr char kReturnsDoc[] = "The simple return of each recorded period.";
constexpr char kEquityCurveSig[] = "equity_curve($self)";
constexpr char kEquityCurveDoc[] = "Equity in cents: the initial cash, then one value per recorded period.";
constexpr char kRebalanceSimpleSig[] = "rebalance_simple($self, targets, prices)";
constexpr char kRebalanceSimpleDoc[] =
    "Trade toward the target weights by instant fills at the given prices, within the sizing constraints.";
constexpr char kRebalanceLobSig[] = "rebalance_lob($self, targets, exchanges)";
constexpr char kRebalanceLobDoc[] =
    "Trade whole shares toward the target weights by market orders on the books of a MultiExchange, which "
    "is changed in place.";
constexpr char kRecordReturnSig[] = "record_return($self, prices)";
constexpr char kRecordReturnDoc[] = "Record the period's return and equity at the given prices.";
constexpr char kSnapshotSig[] = "snapshot($self, prices)";
constexpr char kSnapshotDoc[] = "Cash, equity, open position count, total realized PnL and weights at the given prices.";
constexpr char kComputeMetricsSig[] = "compute_metrics($self, periods_per_year, risk_free)";
constexpr char kComputeMetricsDoc[] = "Metrics of the recorded returns, or None when there are none.";
constexpr char kSaveJsonSig[] = "save_json($self, path)";
constexpr char kSaveJsonDoc[] =
    "Write the portfolio to a JSON file, replacing it atomically; OSError on failure (the file is then "
    "left as it was).";
constexpr char kLoadJsonSig[] = "load_json(path)";
constexpr char kLoadJsonDoc[] = "Read a portfolio from a JSON file written by save_json; OSError on failure.";

// load_json is static, so it is called on the class, e.g. Portfolio.load_json(path).
PyMethodDef kPortfolioMethods[] = {
    method<kFractionSig, set_quantity_step_fraction, kFractionDoc>(),
    method<kPositionSig, position, kPositionDoc>(),
    method<kPositionsSig, positions, kPositionsDoc>(),
    method<kTotalEquitySig, [](const Portfolio& p, const std::vector<PricePair>& prices) {
      return p.total_equity(prices);
    }, kTotalEquityDoc>(),
    method<kCurrentWeightsSig, [](const Portfolio& p, const std::vector<PricePair>& prices) {
      return weight_list(p.current_weights(prices));
    }, kCurrentWeightsDoc>(),
    method<kReturnsSig, [](const Portfolio& p) { return bind::to_py(p.returns()); }, kReturnsDoc>(),
    method<kEquityCurveSig, [](const Portfolio& p) { return bind::to_py(p.equity_curve()); }, kEquityCurveDoc>(),
    method<kRebalanceSimpleSig, rebalance_simple, kRebalanceSimpleDoc>(),
    method<kRebalanceLobSig, rebalance_lob, kRebalanceLobDoc>(),
    method<kRecordReturnSig, [](Portfolio& p, const std::vector<PricePair>& prices) { p.record_return(prices); },
           kRecordReturnDoc>(),
    method<kSnapshotSig, snapshot, kSnapshotDoc>(),
    method<kComputeMetricsSig, compute_portfolio_metrics, kComputeMetricsDoc>(),
    method<kSaveJsonSig, save_json, kSaveJsonDoc>(),
    bind::static_method<kLoadJsonSig, load_json, kLoadJsonDoc>(),
    bind::kEndMethods,
};

}  // namespace

// Zero and negative steps are refused, e.g. -5 gives "quantity_step must be positive, got -5".
std::optional<std::string> quantity_step_error(int64_t step) {
  if (step > 0) return std::nullopt;
  return "quantity_step must be positive, got " + std::to_string(step);
}

// Zero passes, because the docstrings give zero as "no limit" for these settings.
std::optional<std::string> non_negative_error(int64_t value, const char* name) {
  if (value >= 0) return std::nullopt;
  return std::string(name) + " must be non-negative, got " + std::to_string(value);
}

// NaN fails isfinite, so it is refused along with infinities and negatives. format_shortest
// renders the bad value in the message.
std::optional<std::string> band_error(double bps) {
  if (std::isfinite(bps) && bps >= 0) return std::nullopt;
  return "no_trade_band_bps must be finite and non-negative, got " + format_shortest(bps);
}

// Order and duplicates are kept. Each price is converted with to_int64, e.g. [("AAPL", 18950)]
// gives one pair of 18950 cents.
std::vector<PricePair> price_list_arg(PyObject* obj, std::string_view param) {
  std::vector<PricePair> prices;
  for (const bind::Ref& item : pair_list(obj, param)) {
    const auto [symbol, price] = pair_arg(item.get(), param, "(str, int)");
    prices.emplace_back(symbol, bind::to_int64(price.get(), param));
  }
  return prices;
}

// Same shape as a price list, with the second element converted to a double weight.
std::vector<TargetWeight> target_list_arg(PyObject* obj, std::string_view param) {
  std::vector<TargetWeight> targets;
  for (const bind::Ref& item : pair_list(obj, param)) {
    const auto [symbol, weight] = pair_arg(item.get(), param, "(str, float)");
    targets.emplace_back(symbol, bind::to_double(weight.get(), param));
  }
  return targets;
}

// Registers CostModel with its keyword constructor, its static zero method and its repr.
int add_cost_model_class(PyObject* m) {
  return bind::add_class<CostModel>(m, {"tessarin.CostModel", kCostModelDoc, kCostModelMethods, nullptr,
                                        bind::repr<cost_model_repr>(),
                                        bind::constructor<CostModel, kCostModelSig, make_cost_model>()});
}

// Registers Portfolio with its methods, properties, repr and checked constructor.
int add_portfolio_class(PyObject* m) {
  return bind::add_class<Portfolio>(m, {"tessarin.Portfolio", kPortfolioDoc, kPortfolioMethods, kPortfolioGetSet,
                                        bind::repr<portfolio_repr>(),
                                        bind::constructor<Portfolio, kPortfolioSig, make_portfolio>()});
}

}  // namespace tessarin::python
