// The Python RiskEngine class: pre-trade checks of one order or a rebalancing
// batch, returning the report as a list of dicts.
#include <array>
#include <string>
#include <vector>

#include "bind/bind.h"
#include "format.h"
#include "parsers.h"
#include "registry.h"
#include "risk/src/checks.h"
#include "text_template.h"

namespace tessarin::python {
namespace {

using bind::method;
using bind::Ref;
using risk::HeldPosition;
using risk::OrderLine;
using risk::RiskEngine;
using risk::TargetWeight;

// Copies each limit into a RiskConfig in the order of kNewSig; RiskEngine::create checks them, and
// value_or_raise turns a refusal into the Python exception the class docstring names.
risk::RiskEngine make_engine(double max_position_pct, double max_leverage, double max_drawdown_pct, bool allow_short,
                             double max_short_pct, double max_trade_usd, int64_t max_order_value_cents,
                             int64_t max_batch_value_cents) {
  risk::RiskConfig config;
  config.max_position_pct = max_position_pct;
  config.max_leverage = max_leverage;
  config.max_drawdown_pct = max_drawdown_pct;
  config.allow_short = allow_short;
  config.max_short_pct = max_short_pct;
  config.max_trade_usd = max_trade_usd;
  config.max_order_value_cents = max_order_value_cents;
  config.max_batch_value_cents = max_batch_value_cents;
  return bind::value_or_raise(RiskEngine::create(config));
}

// Any side other than Side::Buy maps to Sell.
broker::BrokerSide broker_side(Side side) { return side == Side::Buy ? broker::BrokerSide::Buy : broker::BrokerSide::Sell; }

// The fields of one list element: a tuple (read in place; tuples cannot change
// under us) or another sequence of `n` items (copied).
class Fields {
 public:
  // A tuple's items are borrowed from the tuple itself, which the caller's Ref keeps alive; any
  // other sequence is copied into owned references. A wrong count raises TypeError, e.g. ('AAPL',
  // 10, 3) for (str, int) gives "expected (str, int) tuples, got an item of 3 fields".
  Fields(PyObject* item, std::string_view param, size_t n, const char* shape) {
    if (PyTuple_Check(item)) {
      size_ = static_cast<size_t>(PyTuple_GET_SIZE(item));
      items_ = &PyTuple_GET_ITEM(item, 0);
    } else {
      copied_ = bind::to_object_list(item, param);
      size_ = copied_.size();
    }
    if (size_ != n) {
      bind::argument_error(PyExc_TypeError, param,
                           std::string("expected ") + shape + " tuples, got an item of " +
                               std::to_string(size_) + " fields");
    }
  }
  // No bounds check: callers only index below the n they passed, which the constructor compared
  // with the size.
  PyObject* operator[](size_t i) const { return items_ != nullptr ? items_[i] : copied_[i].get(); }

 private:
  // Points into the tuple's item array when the item is a tuple, otherwise stays null and copied_
  // holds the items.
  PyObject** items_ = nullptr;
  std::vector<Ref> copied_;
  size_t size_ = 0;
};

// Each element becomes a HeldPosition of the parsed symbol and a signed 64-bit quantity;
// conversion errors name the parameter.
std::vector<HeldPosition> positions_arg(PyObject* list, std::string_view param) {
  std::vector<HeldPosition> out;
  for (const Ref& item : bind::to_object_list(list, param)) {
    const Fields f(item.get(), param, 2, "(str, int)");
    const auto symbol = bind::to_text(f[0], param);
    const auto quantity = bind::to_int64(f[1], param);
    out.push_back({parse_symbol(symbol), quantity});
  }
  return out;
}

// Same shape as positions_arg, with a float weight instead of an integer quantity.
std::vector<TargetWeight> targets_arg(PyObject* list, std::string_view param) {
  std::vector<TargetWeight> out;
  for (const Ref& item : bind::to_object_list(list, param)) {
    const Fields f(item.get(), param, 2, "(str, float)");
    const auto symbol = bind::to_text(f[0], param);
    const auto weight = bind::to_double(f[1], param);
    out.push_back({parse_symbol(symbol), weight});
  }
  return out;
}

// Four fields per order: the quantity must fit an unsigned 64-bit integer while the price in cents
// is signed; the side text is parsed with parse_side and then mapped to the broker's side.
std::vector<OrderLine> orders_arg(PyObject* list, std::string_view param) {
  std::vector<OrderLine> out;
  for (const Ref& item : bind::to_object_list(list, param)) {
    const Fields f(item.get(), param, 4, "(str, str, int, int)");
    const auto symbol = bind::to_text(f[0], param);
    const auto side = bind::to_text(f[1], param);
    const auto quantity = bind::to_uint64(f[2], param);
    const auto price = bind::to_int64(f[3], param);
    const Symbol parsed_symbol = parse_symbol(symbol);
    out.push_back({parsed_symbol, broker_side(parse_side(side)), quantity, price});
  }
  return out;
}

// The Python side knows only equity: the other account fields mirror it.
broker::Account account_of(int64_t equity_cents) { return {equity_cents, equity_cents, equity_cents, 0}; }

// An interned str made once: dict keys and status words are compared by
// identity in the interpreter's own dicts, and building them per line was most
// of a check's cost. Interned strings live as long as the interpreter.
PyObject* interned(const char* text) { return bind::check(PyUnicode_InternFromString(text)); }

// Returns a borrowed reference to a string that is never released; PyDict_SetItem takes its own
// reference, so callers must not decref it.
PyObject* status_object(risk::RiskStatus status) {
  // One interned str per row of the status table.
  using risk::kRiskStatusNames;
  // Built on the first call only; a function-local static is initialized once even if several
  // threads reach it.
  static const std::array<PyObject*, kRiskStatusNames.size()> kTexts = [] {
    std::array<PyObject*, kRiskStatusNames.size()> texts{};
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = interned(std::string(kRiskStatusNames[i].text).c_str());
    return texts;
  }();
  const auto i = static_cast<size_t>(status);
  // A status outside the table falls back to the first row instead of reading past the array.
  return kTexts[i < kTexts.size() ? i : 0];
}

// Keys are interned once and reused; the name and detail values are new objects held by Ref only
// while the dict takes its own reference.
PyObject* check_dict(const risk::RiskCheck& check) {
  static PyObject* const kName = interned("name");
  static PyObject* const kStatus = interned("status");
  static PyObject* const kDetail = interned("detail");
  Ref dict = Ref::steal(bind::check(PyDict_New()));
  const auto set = [&](PyObject* key, PyObject* value) {
    // A failed insert throws with the Python error already set, and dict's Ref then frees the
    // partly filled dict.
    if (PyDict_SetItem(dict.get(), key, value) < 0) throw bind::ErrorAlreadySet{};
  };
  set(kName, Ref::steal(bind::to_py(check.name)).get());
  set(kStatus, status_object(check.status));
  set(kDetail, Ref::steal(bind::to_py(check.detail)).get());
  // Ownership of the finished dict passes to the caller.
  return dict.release();
}

// One dict per check through check_dict, in the order the report yields them.
PyObject* report_list(const risk::RiskReport& report) { return bind::list_of(report, check_dict); }

}  // namespace
}  // namespace tessarin::python

namespace tessarin::bind {

// These specializations let bind convert arguments declared as these vector types through the
// parsers above, naming the parameter in errors.
template <>
struct Converter<std::vector<risk::HeldPosition>> {
  static std::vector<risk::HeldPosition> convert(PyObject* o, std::string_view p) { return python::positions_arg(o, p); }
};
template <>
struct Converter<std::vector<risk::TargetWeight>> {
  static std::vector<risk::TargetWeight> convert(PyObject* o, std::string_view p) { return python::targets_arg(o, p); }
};
template <>
struct Converter<std::vector<risk::OrderLine>> {
  static std::vector<risk::OrderLine> convert(PyObject* o, std::string_view p) { return python::orders_arg(o, p); }
};

}  // namespace tessarin::bind

namespace tessarin::python {
namespace {

using Positions = std::vector<HeldPosition>;

// Symbol and side are parsed after the scalar arguments are converted, then the
// positions are converted element by element.
PyObject* check_order(const RiskEngine& engine, Symbol symbol, Side side, uint64_t quantity, int64_t price_cents,
                      int64_t equity_cents, const bind::Deferred<Positions>& positions) {
  // The scalar order fields become one OrderLine; the account carries only the equity, mirrored by
  // account_of.
  return report_list(
      engine.check_order({symbol, broker_side(side), quantity, price_cents}, account_of(equity_cents), positions));
}

// Orders, positions and targets arrive already converted through the Converter specializations
// above.
PyObject* check_batch(const RiskEngine& engine, const std::vector<OrderLine>& orders, int64_t equity_cents,
                      const Positions& positions, const std::vector<TargetWeight>& targets) {
  return report_list(engine.check_batch(orders, account_of(equity_cents), positions, targets));
}

// Only three of the eight limits are shown.
std::string engine_repr(const RiskEngine& engine) {
  const risk::RiskConfig& c = engine.config();
  return format_template("RiskEngine(max_position_pct={}, max_leverage={}, allow_short={})", c.max_position_pct,
                         c.max_leverage, c.allow_short);
}

constexpr char kNewSig[] =
    "RiskEngine(max_position_pct=0.25, max_leverage=1.5, max_drawdown_pct=0.20, allow_short=True, "
    "max_short_pct=0.30, max_trade_usd=100000.0, max_order_value_cents=10000000, "
    "max_batch_value_cents=100000000)";
// Starting with the signature and a "--" line makes CPython take that first part as the text
// signature and show the rest as the docstring.
constexpr char kEngineDoc[] =
    "RiskEngine(max_position_pct=0.25, max_leverage=1.5, max_drawdown_pct=0.20, allow_short=True, "
    "max_short_pct=0.30, max_trade_usd=100000.0, max_order_value_cents=10000000, "
    "max_batch_value_cents=100000000)\n--\n\n"
    "Pre-trade risk checks against configured limits.\n\n"
    "Checks return a report: a list of dicts with the keys \"name\", \"status\" (\"PASS\",\n"
    "\"WARN\" or \"FAIL\") and \"detail\". Nothing is rejected: the caller decides what a\n"
    "FAIL means. An invalid limit raises ValueError \"invalid RiskConfig: ...\".";
constexpr char kCheckOrderSig[] =
    "check_order($self, symbol, side, quantity, price_cents, equity_cents, positions)";
constexpr char kCheckOrderDoc[] =
    "Check one order against the limits; positions is a list of (symbol, quantity).";
constexpr char kCheckBatchSig[] = "check_batch($self, orders, equity_cents, positions, target_weights)";
constexpr char kCheckBatchDoc[] =
    "Check a rebalancing batch: orders are (symbol, side, quantity, price_cents) tuples,\n"
    "positions (symbol, quantity) and target_weights (symbol, weight).";

PyMethodDef kEngineMethods[] = {
    method<kCheckOrderSig, check_order, kCheckOrderDoc>(),
    method<kCheckBatchSig, check_batch, kCheckBatchDoc>(),
    bind::kEndMethods,
};

}  // namespace

int add_risk_engine_class(PyObject* m) {
  // Registered with make_engine as constructor and no attribute table, so the limits have no
  // attributes of their own.
  return bind::add_class<RiskEngine>(m, {"tessarin.RiskEngine", kEngineDoc, kEngineMethods, nullptr,
                                         bind::repr<engine_repr>(),
                                         bind::constructor<RiskEngine, kNewSig, make_engine>()});
}

}  // namespace tessarin::python
