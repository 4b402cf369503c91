// The result classes of the exchange area: SubmitResult, CancelResult,
// ModifyResult, StopSubmitResult, Trade, LevelSnapshot and BookSnapshot. Each
// holds a copy of one core value, has read-only attributes and no constructor.
#include "exchange_area.h"

#include <string>

#include "format.h"
#include "parsers.h"
#include "text_template.h"

namespace tessarin::python {
namespace {

using bind::getter;
using bind::member;
using bind::kEndGetSet;
using bind::kEndMethods;
using bind::method;
using bind::none;

// Converts cents to dollars for the reprs only; the price attributes stay integer cents, so 12345
// shows as 123.45 in a repr but reads 12345 from price.
double dollars(Price cents) { return static_cast<double>(cents) / 100.0; }

// ---- Trade --------------------------------------------------------------------

std::string trade_repr(const Trade& t) {
  return format_template("Trade(id={}, price=${:.2}, qty={}, side='{}')", t.id, dollars(t.price), t.quantity,
                         side_text(t.aggressor_side));
}

// price keeps the integer cents; price_float divides by 100 the same way dollars() does, giving a
// float for arithmetic in dollars.
PyGetSetDef kTradeGetSet[] = {
    member<&Trade::id>("trade_id"),
    member<&Trade::price>("price"),
    member<&Trade::quantity>("quantity"),
    getter<[](const Trade& t) { return side_text(t.aggressor_side); }>("aggressor_side"),
    member<&Trade::aggressor_order_id>("aggressor_order_id"),
    member<&Trade::passive_order_id>("passive_order_id"),
    member<&Trade::timestamp>("timestamp"),
    getter<[](const Trade& t) { return static_cast<double>(t.price) / 100.0; }>(
        "price_float", "Price as a float (dollars, not cents)."),
    kEndGetSet,
};

// ---- SubmitResult -------------------------------------------------------------

std::string submit_repr(const SubmitResult& r) {
  // The repr shows the number of trades, not the trades themselves, so it stays one line however
  // many fills the order had.
  return format_template("SubmitResult(order_id={}, status='{}', filled={}, resting={}, cancelled={}, trades={})",
                         r.order_id, status_name(r.status), r.filled_quantity, r.resting_quantity,
                         r.cancelled_quantity, r.trades.size());
}

// The trades attribute is built through trade_list on every read, so each access returns a new
// Python list.
PyGetSetDef kSubmitGetSet[] = {
    member<&SubmitResult::order_id>("order_id"),
    getter<[](const SubmitResult& r) { return status_name(r.status); }>("status"),
    member<&SubmitResult::filled_quantity>("filled_quantity"),
    member<&SubmitResult::resting_quantity>("resting_quantity"),
    member<&SubmitResult::cancelled_quantity>("cancelled_quantity"),
    getter<[](const SubmitResult& r) { return trade_list(r.trades); }>("trades"),
    kEndGetSet,
};

// ---- CancelResult -------------------------------------------------------------

std::optional<std::string_view> cancel_error(const CancelResult& r) {
  // An absent error code maps to nullopt, so the error attribute and the repr can tell a failure
  // with no code apart from one with a named code.
  if (!r.error) return std::nullopt;
  return cancel_error_name(*r.error);
}

std::string cancel_repr(const CancelResult& r) {
  if (r.success) return format_template("CancelResult(success=True, cancelled_quantity={})", r.cancelled_quantity);
  // A failure without an error code prints 'unknown' in the repr; the error attribute still
  // reports the code as absent.
  return format_template("CancelResult(success=False, error='{}')", cancel_error(r).value_or("unknown"));
}

// cancelled_quantity is exposed in both outcomes; the repr shows it only on success.
PyGetSetDef kCancelGetSet[] = {
    member<&CancelResult::success>("success"),
    member<&CancelResult::cancelled_quantity>("cancelled_quantity"),
    getter<[](const CancelResult& r) { return bind::to_py(cancel_error(r)); }>("error"),
    kEndGetSet,
};

// ---- ModifyResult -------------------------------------------------------------

std::optional<std::string_view> modify_error(const ModifyResult& r) {
  if (!r.error) return std::nullopt;
  return modify_error_name(*r.error);
}

std::string modify_repr(const ModifyResult& r) {
  // The failure branch comes first; on success the optional new order id is printed with the {:?}
  // spec next to the old id and the trade count.
  if (!r.success) return format_template("ModifyResult(success=False, error='{}')", modify_error(r).value_or("unknown"));
  return format_template("ModifyResult(success=True, old={}, new={:?}, trades={})", r.old_order_id, r.new_order_id,
                         r.trades.size());
}

// new_order_id is optional and goes through bind::to_py like the error, while the plain fields are
// read as members.
PyGetSetDef kModifyGetSet[] = {
    member<&ModifyResult::success>("success"),
    member<&ModifyResult::old_order_id>("old_order_id"),
    getter<[](const ModifyResult& r) { return bind::to_py(r.new_order_id); }>("new_order_id"),
    member<&ModifyResult::cancelled_quantity>("cancelled_quantity"),
    getter<[](const ModifyResult& r) { return bind::to_py(modify_error(r)); }>("error"),
    getter<[](const ModifyResult& r) { return trade_list(r.trades); }>("trades"),
    kEndGetSet,
};

// ---- StopSubmitResult -----------------------------------------------------------

std::string stop_submit_repr(const StopSubmitResult& r) {
  // The status goes through stop_status_name, a table separate from the status_name used by
  // SubmitResult.
  return format_template("StopSubmitResult(order_id={}, status='{}')", r.order_id, stop_status_name(r.status));
}

PyGetSetDef kStopSubmitGetSet[] = {
    member<&StopSubmitResult::order_id>("order_id"),
    getter<[](const StopSubmitResult& r) { return stop_status_name(r.status); }>("status"),
    kEndGetSet,
};

// ---- LevelSnapshot ------------------------------------------------------------

std::string level_repr(const LevelSnapshot& l) {
  // The repr prints the price in dollars but names the class Level, not LevelSnapshot.
  return format_template("Level(price=${:.2}, qty={}, orders={})", dollars(l.price), l.quantity, l.order_count);
}

PyGetSetDef kLevelGetSet[] = {
    member<&LevelSnapshot::price>("price"),
    member<&LevelSnapshot::quantity>("quantity"),
    getter<[](const LevelSnapshot& l) { return static_cast<uint64_t>(l.order_count); }>("order_count"),
    getter<[](const LevelSnapshot& l) { return static_cast<double>(l.price) / 100.0; }>("price_float"),
    kEndGetSet,
};

// ---- BookSnapshot ---------------------------------------------------------------

std::string book_repr(const BookSnapshot& b) {
  // Only the depth of each side is shown, as counts of bid and ask levels.
  return format_template("BookSnapshot(bids={}, asks={})", b.bids.size(), b.asks.size());
}

constexpr char kImbalanceSig[] = "imbalance($self)";
constexpr char kWeightedMidSig[] = "weighted_mid($self)";
constexpr char kMidPriceSig[] = "mid_price($self)";
constexpr char kSpreadSig[] = "spread($self)";

// Each method takes no arguments and returns the BookSnapshot's own computation of the value.
PyMethodDef kBookMethods[] = {
    method<kImbalanceSig, [](const BookSnapshot& b) { return b.imbalance(); }>(),
    method<kWeightedMidSig, [](const BookSnapshot& b) { return b.weighted_mid(); }>(),
    method<kMidPriceSig, [](const BookSnapshot& b) { return b.mid_price(); }>(),
    method<kSpreadSig, [](const BookSnapshot& b) { return b.spread(); }>(),
    kEndMethods,
};

// Each read wraps the side's levels as a new list of LevelSnapshot objects.
PyGetSetDef kBookGetSet[] = {
    getter<[](const BookSnapshot& b) { return bind::wrap_list<LevelSnapshot>(b.bids); }>("bids"),
    getter<[](const BookSnapshot& b) { return bind::wrap_list<LevelSnapshot>(b.asks); }>("asks"),
    kEndGetSet,
};

}  // namespace

// Two overloads let a plain vector of trades and a TradeLog share one wrapping; the getters in
// this file pass vectors.
PyObject* trade_list(const std::vector<Trade>& trades) { return bind::wrap_list<Trade>(trades); }
PyObject* trade_list(const TradeLog& trades) { return bind::wrap_list<Trade>(trades); }

int add_submit_result_class(PyObject* m) {
  // No method table is passed: the class has only the attributes above.
  return bind::add_class<SubmitResult>(
      m, {"tessarin.SubmitResult", "Result of submitting an order.", nullptr, kSubmitGetSet, bind::repr<submit_repr>()});
}

int add_cancel_result_class(PyObject* m) {
  return bind::add_class<CancelResult>(
      m, {"tessarin.CancelResult", "Result of cancelling an order.", nullptr, kCancelGetSet, bind::repr<cancel_repr>()});
}

int add_modify_result_class(PyObject* m) {
  return bind::add_class<ModifyResult>(
      m, {"tessarin.ModifyResult", "Result of modifying an order.", nullptr, kModifyGetSet, bind::repr<modify_repr>()});
}

int add_stop_submit_result_class(PyObject* m) {
  return bind::add_class<StopSubmitResult>(m, {"tessarin.StopSubmitResult", "Result of submitting a stop order.",
                                               nullptr, kStopSubmitGetSet, bind::repr<stop_submit_repr>()});
}

int add_trade_class(PyObject* m) {
  return bind::add_class<Trade>(
      m, {"tessarin.Trade", "A trade that occurred in the exchange.", nullptr, kTradeGetSet, bind::repr<trade_repr>()});
}

int add_level_snapshot_class(PyObject* m) {
  return bind::add_class<LevelSnapshot>(m, {"tessarin.LevelSnapshot", "A price level in the order book snapshot.",
                                            nullptr, kLevelGetSet, bind::repr<level_repr>()});
}

int add_book_snapshot_class(PyObject* m) {
  // BookSnapshot is the only result class of this file registered with a method table.
  return bind::add_class<BookSnapshot>(
      m, {"tessarin.BookSnapshot", "Book depth snapshot.", kBookMethods, kBookGetSet, bind::repr<book_repr>()});
}

}  // namespace tessarin::python
