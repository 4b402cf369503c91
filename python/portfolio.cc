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

namespace tessarin::python {
namespace {

using bind::Args;
using bind::method;

// ---- argument conversions ---------------------------------------------------------

// The two elements of one (symbol, value) pair of a list argument. The value is
// held: when the pair is a list, converting the value may run Python code that
// empties that list, leaving the value owned by nobody else.
std::pair<Symbol, bind::Ref> pair_arg(PyObject* item, const Args& a, size_t i, const char* shape) {
  const std::vector<bind::Ref> pair = bind::to_object_list(item, a.name(i));
  if (pair.size() != 2) {
    bind::argument_error(PyExc_TypeError, a.name(i),
                         std::string("expected a sequence of ") + shape + " pairs, found one of length " +
                             std::to_string(pair.size()));
  }
  return {parse_symbol(bind::to_text(pair[0].get(), a.name(i))), bind::Ref::borrow(pair[1].get())};
}

// A dict is refused: its iteration would silently yield only the keys.
std::vector<bind::Ref> pair_list(const Args& a, size_t i) {
  if (PyDict_Check(a[i])) bind::argument_error(PyExc_TypeError, a.name(i), "expected a sequence of pairs, got dict");
  return bind::to_object_list(a[i], a.name(i));
}

// A path as str or os.PathLike giving str, in UTF-8.
std::string path_arg(const Args& a, size_t i) {
  bind::Ref path = bind::Ref::steal(PyOS_FSPath(a[i]));
  if (path.get() == nullptr) throw bind::ErrorAlreadySet{};
  return std::string(bind::to_text(path.get(), a.name(i)));
}

// ---- setter checks ----------------------------------------------------------------

void set_quantity_step(Portfolio& p, int64_t step) {
  check_quantity_step(step);
  p.quantity_step = step;
}

void set_non_negative(int64_t& field, int64_t value, const char* name) {
  check_non_negative(value, name);
  field = value;
}

void set_band(Portfolio& p, double bps) {
  check_band(bps);
  p.no_trade_band_bps = bps;
}

std::optional<uint64_t> trade_cap(PyObject* value, std::string_view name) {
  return bind::from_py<std::optional<uint64_t>>(value, name);
}

// ---- CostModel --------------------------------------------------------------------

CostModel make_cost_model(const Args& a) {
  CostModel c;
  c.commission_bps = a.get_or<double>(0, 0.0);
  c.slippage_bps = a.get_or<double>(1, 0.0);
  c.min_commission = a.get_or<int64_t>(2, 0);
  return c;
}

std::string cost_model_repr(const CostModel& c) {
  return "CostModel(commission_bps=" + format_shortest(c.commission_bps) +
         ", slippage_bps=" + format_shortest(c.slippage_bps) + ", min_commission=" + std::to_string(c.min_commission) +
         ")";
}

constexpr char kCostModelSig[] = "CostModel(commission_bps=0.0, slippage_bps=0.0, min_commission=0)";
constexpr char kCostModelDoc[] =
    "CostModel(commission_bps=0.0, slippage_bps=0.0, min_commission=0)\n--\n\n"
    "Transaction costs of a portfolio: a commission in basis points of notional with a minimum in cents, and "
    "a price slippage in basis points (buys pay more, sells receive less).";
constexpr char kZeroSig[] = "zero()";
constexpr char kZeroDoc[] = "The cost model without commission or slippage.";
constexpr char kComputeCostSig[] = "compute_cost($self, notional)";
constexpr char kComputeCostDoc[] = "Commission in cents of one fill of the given notional (cents, either sign).";

PyMethodDef kCostModelMethods[] = {
    bind::static_method<kZeroSig, [] { return bind::wrap<CostModel>(CostModel::zero()); }, kZeroDoc>(),
    method<kComputeCostSig, [](const CostModel& c, const Args& a) {
      return c.compute_cost(a.get<int64_t>(0));
    }, kComputeCostDoc>(),
    bind::kEndMethods,
};

// ---- Portfolio: construction and settings ---------------------------------------------

Portfolio make_portfolio(const Args& a) {
  const int64_t initial_cash = a.get<int64_t>(0);
  Portfolio p(initial_cash, bind::immutable_value<CostModel>(a[1], a.name(1)));
  if (a.has(2) && a[2] != Py_None) set_quantity_step(p, a.get<int64_t>(2));
  if (a.has(3) && a[3] != Py_None) set_non_negative(p.min_order_value, a.get<int64_t>(3), "min_order_value");
  if (a.has(4) && a[4] != Py_None) set_non_negative(p.max_order_value, a.get<int64_t>(4), "max_order_value");
  if (a.has(5) && a[5] != Py_None) set_band(p, a.get<double>(5));
  if (a.has(6)) p.max_trades_per_rebalance = trade_cap(a[6], a.name(6));
  if (a.has(7) && a[7] != Py_None) {
    set_non_negative(p.max_rebalance_notional, a.get<int64_t>(7), "max_rebalance_notional");
  }
  return p;
}

std::string portfolio_repr(const Portfolio& p) {
  return "Portfolio(cash=$" + format_fixed(static_cast<double>(p.cash()) / 100.0, 2) +
         ", returns=" + std::to_string(p.returns().size()) + ")";
}

void set_quantity_step_fraction(Portfolio& p, const Args& a) {
  const double fraction = a.get<double>(0);
  if (!std::isfinite(fraction)) bind::raise(PyExc_ValueError, "quantity_step fraction must be finite");
  set_quantity_step(p, saturating_round(fraction * static_cast<double>(kMicrosPerShare)));
}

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

PyObject* position(const Portfolio& p, const Args& a) {
  const Position* held = p.position(symbol_arg(a, 0));
  return held != nullptr ? bind::wrap<Position>(*held) : bind::none();
}

PyObject* positions(const Portfolio& p) {
  bind::Ref dict = bind::Ref::steal(bind::check(PyDict_New()));
  for (const auto& [symbol, held] : p.positions()) {
    bind::Ref key = bind::Ref::steal(bind::to_py(symbol.text()));
    bind::Ref value = bind::Ref::steal(bind::wrap<Position>(held));
    if (PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) throw bind::ErrorAlreadySet{};
  }
  return dict.release();
}

PyObject* weight_list(const std::vector<SymbolWeight>& weights) {
  return bind::list_of(weights, [](const SymbolWeight& w) { return bind::tuple_of(w.first.text(), w.second); });
}

PyObject* weight_dict(const std::vector<SymbolWeight>& weights) {
  bind::Ref dict = bind::Ref::steal(bind::check(PyDict_New()));
  for (const auto& [symbol, weight] : weights) {
    bind::Ref key = bind::Ref::steal(bind::to_py(symbol.text()));
    bind::Ref value = bind::Ref::steal(bind::to_py(weight));
    if (PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) throw bind::ErrorAlreadySet{};
  }
  return dict.release();
}

PyObject* snapshot(const Portfolio& p, const Args& a) {
  const PortfolioSnapshot s = p.snapshot(price_list_arg(a, 0));
  bind::Ref dict = bind::Ref::steal(bind::check(PyDict_New()));
  auto set = [&](const char* key, PyObject* value) {
    bind::Ref owned = bind::Ref::steal(value);
    if (PyDict_SetItemString(dict.get(), key, owned.get()) < 0) throw bind::ErrorAlreadySet{};
  };
  set("cash", bind::to_py(s.cash));
  set("equity", bind::to_py(s.equity));
  set("num_positions", bind::to_py(static_cast<uint64_t>(s.open_positions)));
  set("total_realized_pnl", bind::to_py(s.total_realized_pnl));
  set("weights", weight_dict(s.weights));
  return dict.release();
}

PyObject* compute_portfolio_metrics(const Portfolio& p, const Args& a) {
  const double periods_per_year = a.get<double>(0);
  const double risk_free = a.get<double>(1);
  return metrics_or_none(compute_metrics(p.returns(), periods_per_year, risk_free));
}

// ---- Portfolio: changes ---------------------------------------------------------------

void rebalance_simple(Portfolio& p, const Args& a) {
  const std::vector<TargetWeight> targets = target_list_arg(a, 0);
  const std::vector<PricePair> prices = price_list_arg(a, 1);
  p.rebalance_simple(targets, prices);
}

// The exchanges are driven in the same call, so they are borrowed exclusively.
void rebalance_lob(Portfolio& p, const Args& a) {
  const std::vector<TargetWeight> targets = target_list_arg(a, 0);
  if (!bind::is_instance<MultiExchange>(a[1])) {
    bind::argument_error(PyExc_TypeError, a.name(1),
                         "expected MultiExchange, got " + std::string(bind::type_name(a[1])));
  }
  bind::Object<MultiExchange>* exchanges = bind::object_of<MultiExchange>(a[1]);
  bind::AccessGuard<bind::Access::kExclusive> guard(exchanges->access);
  p.rebalance_lob(targets, exchanges->value);
}

// ---- Portfolio: file ------------------------------------------------------------------

void save_json(const Portfolio& p, const Args& a) {
  bind::value_or_raise(save_portfolio(p, path_arg(a, 0)));
}

PyObject* load_json(const Args& a) {
  return bind::wrap<Portfolio>(bind::value_or_raise(load_portfolio(path_arg(a, 0))));
}

constexpr char kPortfolioSig[] =
    "Portfolio(initial_cash, cost_model, quantity_step=None, min_order_value=None, max_order_value=None, "
    "no_trade_band_bps=None, max_trades_per_rebalance=None, max_rebalance_notional=None)";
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

PyMethodDef kPortfolioMethods[] = {
    method<kFractionSig, set_quantity_step_fraction, kFractionDoc>(),
    method<kPositionSig, position, kPositionDoc>(),
    method<kPositionsSig, positions, kPositionsDoc>(),
    method<kTotalEquitySig, [](const Portfolio& p, const Args& a) {
      return p.total_equity(price_list_arg(a, 0));
    }, kTotalEquityDoc>(),
    method<kCurrentWeightsSig, [](const Portfolio& p, const Args& a) {
      return weight_list(p.current_weights(price_list_arg(a, 0)));
    }, kCurrentWeightsDoc>(),
    method<kReturnsSig, [](const Portfolio& p) { return bind::to_py(p.returns()); }, kReturnsDoc>(),
    method<kEquityCurveSig, [](const Portfolio& p) { return bind::to_py(p.equity_curve()); }, kEquityCurveDoc>(),
    method<kRebalanceSimpleSig, rebalance_simple, kRebalanceSimpleDoc>(),
    method<kRebalanceLobSig, rebalance_lob, kRebalanceLobDoc>(),
    method<kRecordReturnSig, [](Portfolio& p, const Args& a) { p.record_return(price_list_arg(a, 0)); },
           kRecordReturnDoc>(),
    method<kSnapshotSig, snapshot, kSnapshotDoc>(),
    method<kComputeMetricsSig, compute_portfolio_metrics, kComputeMetricsDoc>(),
    method<kSaveJsonSig, save_json, kSaveJsonDoc>(),
    bind::static_method<kLoadJsonSig, load_json, kLoadJsonDoc>(),
    bind::kEndMethods,
};

}  // namespace

void check_quantity_step(int64_t step) {
  if (step <= 0) bind::raise(PyExc_ValueError, "quantity_step must be positive, got " + std::to_string(step));
}

void check_non_negative(int64_t value, const char* name) {
  if (value < 0) bind::raise(PyExc_ValueError, std::string(name) + " must be non-negative, got " + std::to_string(value));
}

void check_band(double bps) {
  if (!std::isfinite(bps) || bps < 0) {
    bind::raise(PyExc_ValueError, "no_trade_band_bps must be finite and non-negative, got " + format_shortest(bps));
  }
}

std::vector<PricePair> price_list_arg(const Args& a, size_t i) {
  std::vector<PricePair> prices;
  for (const bind::Ref& item : pair_list(a, i)) {
    const auto [symbol, price] = pair_arg(item.get(), a, i, "(str, int)");
    prices.emplace_back(symbol, bind::to_int64(price.get(), a.name(i)));
  }
  return prices;
}

std::vector<TargetWeight> target_list_arg(const Args& a, size_t i) {
  std::vector<TargetWeight> targets;
  for (const bind::Ref& item : pair_list(a, i)) {
    const auto [symbol, weight] = pair_arg(item.get(), a, i, "(str, float)");
    targets.emplace_back(symbol, bind::to_double(weight.get(), a.name(i)));
  }
  return targets;
}

int add_cost_model_class(PyObject* m) {
  return bind::add_class<CostModel>(m, {"tessarin.CostModel", kCostModelDoc, kCostModelMethods, nullptr,
                                        bind::repr<cost_model_repr>(),
                                        bind::constructor<CostModel, kCostModelSig, make_cost_model>()});
}

int add_portfolio_class(PyObject* m) {
  return bind::add_class<Portfolio>(m, {"tessarin.Portfolio", kPortfolioDoc, kPortfolioMethods, kPortfolioGetSet,
                                        bind::repr<portfolio_repr>(),
                                        bind::constructor<Portfolio, kPortfolioSig, make_portfolio>()});
}

}  // namespace tessarin::python
