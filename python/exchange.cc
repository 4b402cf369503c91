// The Python Exchange class: one single-instrument matching engine.
#include <cmath>
#include <string>

#include "exchange_area.h"
#include "format.h"
#include "parsers.h"
#include "registry.h"
#include "saturating.h"
#include "text_template.h"

namespace tessarin::python {
namespace {

using bind::method;

// ---- trailing-stop arguments --------------------------------------------------

TrailMethod parse_trail(std::string_view trail_type, double trail_value, std::optional<uint64_t> atr_period) {
  // Type names match ASCII case-insensitively, so 'Fixed' and 'PCT' are accepted. The fixed offset
  // is in whole cents, so trail_value goes through saturating_trunc into an integer.
  if (equals_ascii_lower(trail_type, "fixed")) return TrailFixed{saturating_trunc(trail_value)};
  if (equals_ascii_lower(trail_type, "percentage") || equals_ascii_lower(trail_type, "pct")) {
    return TrailPercentage{trail_value};
  }
  // Only this trail kind reads atr_period, so a missing one is an error here, while the other
  // kinds ignore a given one.
  if (equals_ascii_lower(trail_type, "sma_abs_change") || equals_ascii_lower(trail_type, "atr")) {
    if (!atr_period) {
      bind::raise(PyExc_ValueError,
                  "atr_period is required when trail_type='sma_abs_change' (or the deprecated alias 'atr')");
    }
    return TrailSmaAbsChange{trail_value, *atr_period};
  }
  // Any other string, including an empty one, ends in a ValueError that lists the accepted names;
  // the message does not list the aliases.
  bind::raise(PyExc_ValueError, "Invalid trail_type '" + std::string(trail_type) +
                                    "'. Use 'fixed', 'percentage', or 'sma_abs_change'.");
}

// ---- requests -------------------------------------------------------------------

PyObject* submit_limit(Exchange& ex, Side side, Price price, uint64_t quantity, TimeInForce tif) {
  // Each request forwards to the engine and wraps its result through a to_python overload, so
  // Python gets a new result object per call.
  return to_python(ex.submit_limit(side, price, quantity, tif));
}

PyObject* submit_market(Exchange& ex, Side side, uint64_t quantity) {
  return to_python(ex.submit_market(side, quantity));
}

PyObject* cancel(Exchange& ex, uint64_t order_id) { return to_python(ex.cancel(order_id)); }

PyObject* modify(Exchange& ex, uint64_t order_id, Price price, uint64_t quantity) {
  return to_python(ex.modify(order_id, price, quantity));
}

PyObject* submit_stop_market(Exchange& ex, Side side, Price stop_price, uint64_t quantity) {
  return to_python(ex.submit_stop_market(side, stop_price, quantity));
}

PyObject* submit_stop_limit(Exchange& ex, Side side, Price stop_price, Price limit_price, uint64_t quantity,
                            TimeInForce tif) {
  return to_python(ex.submit_stop_limit(side, stop_price, limit_price, quantity, tif));
}

PyObject* submit_trailing_stop_market(Exchange& ex, Side side, Price stop_price, uint64_t quantity,
                                      std::string_view trail_type, double trail_value,
                                      std::optional<uint64_t> atr_period) {
  // The trail is parsed before the exchange is touched, so a bad trail_type or a missing
  // atr_period raises with nothing submitted.
  const TrailMethod trail = parse_trail(trail_type, trail_value, atr_period);
  return to_python(ex.submit_trailing_stop_market(side, stop_price, quantity, trail));
}

// The parameters follow kTrailingLimitSig's order, with tif before atr_period, while the engine
// call below takes tif ahead of the trail.
PyObject* submit_trailing_stop_limit(Exchange& ex, Side side, Price stop_price, Price limit_price,
                                     uint64_t quantity, std::string_view trail_type, double trail_value,
                                     TimeInForce tif, std::optional<uint64_t> atr_period) {
  const TrailMethod trail = parse_trail(trail_type, trail_value, atr_period);
  return to_python(ex.submit_trailing_stop_limit(side, stop_price, limit_price, quantity, tif, trail));
}

// ---- queries ----------------------------------------------------------------------

PyObject* get_order(const Exchange& ex, uint64_t order_id) {
  // An unknown order_id gives None rather than an exception.
  std::optional<Order> order = ex.get_order(order_id);
  return order ? bind::wrap<Order>(*order) : bind::none();
}

// The status name comes lowercased from kStopStatusNames, so the dict's status reads in lowercase.
std::string_view stop_status_lower(StopStatus status) { return lower_text_of(kStopStatusNames, status); }

// A stop order as a dict with the keys users read, in this order.
PyObject* stop_order_dict(const StopOrder& s) {
  bind::Ref dict = bind::Ref::steal(bind::check(PyDict_New()));
  // put steals each new value into a Ref because PyDict_SetItemString adds its own reference. The
  // Ref drops ours on success and on failure alike, and a failed insertion surfaces as
  // ErrorAlreadySet with the Python error left set.
  auto put = [&](const char* key, PyObject* value) {
    bind::Ref owned = bind::Ref::steal(value);
    if (PyDict_SetItemString(dict.get(), key, owned.get()) < 0) throw bind::ErrorAlreadySet{};
  };
  put("id", bind::to_py(s.id));
  // side and status are stored as text, not as enum objects.
  put("side", bind::to_py(side_text(s.side)));
  put("stop_price", bind::to_py(s.stop_price));
  put("limit_price", bind::to_py(s.limit_price));
  put("quantity", bind::to_py(s.quantity));
  put("status", bind::to_py(stop_status_lower(s.status)));
  put("timestamp", bind::to_py(s.timestamp));
  return dict.release();
}

PyObject* get_stop_order(const Exchange& ex, uint64_t order_id) {
  std::optional<StopOrder> stop = ex.get_stop_order(order_id);
  // As with get_order, an id with no stop order gives None.
  return stop ? stop_order_dict(*stop) : bind::none();
}

// Both sides are the optionals that best_bid and best_ask return, packed into one tuple.
PyObject* best_bid_ask(const Exchange& ex) { return bind::tuple_of(ex.best_bid(), ex.best_ask()); }

// levels defaults to 10 in kDepthSig; the snapshot is wrapped as a BookSnapshot object, as
// full_book's is.
PyObject* depth(const Exchange& ex, uint64_t levels) { return bind::wrap<BookSnapshot>(ex.depth(levels)); }

// Static method: the events argument converts through the EventSequence converter, so replay reads
// the Python sequence in place, checks each element when it reaches it, and returns a new
// Exchange.
PyObject* replay(const EventSequence& events) { return bind::wrap<Exchange>(Exchange::replay(events)); }

std::string exchange_repr(const Exchange& ex) {
  auto price = [](std::optional<Price> p) {
    // Prices are integer cents divided by 100 for display, so 10050 is formatted from 100.5; an
    // empty side prints None.
    return p ? format_template("${:.2}", static_cast<double>(*p) / 100.0) : std::string("None");
  };
  return format_template("Exchange(bid={}, ask={}, trades={})", price(ex.best_bid()), price(ex.best_ask()),
                         ex.trades().size());
}

// The leading "Exchange()\n--\n\n" is CPython's text-signature block, which inspect reads as the
// signature and strips from __doc__.
constexpr char kExchangeDoc[] = "Exchange()\n--\n\nA limit order book exchange.";
constexpr char kReplaySig[] = "replay(events)";
constexpr char kReplayDoc[] = "Replay events to reconstruct exchange state.";
// $self marks the bound instance in these signatures; tif defaults to the string "gtc" as written.
constexpr char kSubmitLimitSig[] = "submit_limit($self, side, price, quantity, tif=\"gtc\")";
constexpr char kSubmitMarketSig[] = "submit_market($self, side, quantity)";
constexpr char kCancelSig[] = "cancel($self, order_id)";
constexpr char kModifySig[] = "modify($self, order_id, new_price, new_quantity)";
constexpr char kModifyDoc[] = "Modify an order (cancel and replace).\n\nThe new order gets a new ID and loses time priority.";
constexpr char kStopMarketSig[] = "submit_stop_market($self, side, stop_price, quantity)";
constexpr char kStopLimitSig[] = "submit_stop_limit($self, side, stop_price, limit_price, quantity, tif=\"gtc\")";
constexpr char kTrailingMarketSig[] =
    "submit_trailing_stop_market($self, side, initial_stop_price, quantity, trail_type, trail_value, "
    "atr_period=None)";
constexpr char kTrailingLimitSig[] =
    "submit_trailing_stop_limit($self, side, initial_stop_price, limit_price, quantity, trail_type, "
    "trail_value, tif=\"gtc\", atr_period=None)";
// One text serves as the docstring of both trailing methods.
constexpr char kTrailingDoc[] =
    "trail_type is 'fixed', 'percentage' (alias 'pct') or 'sma_abs_change' (deprecated alias 'atr').\n"
    "trail_value is an offset in cents (fixed), a fraction of the reference price (percentage, 0.05\n"
    "is 5%) or a multiplier of the mean absolute change of the last trade price (sma_abs_change).\n"
    "atr_period is the lookback window for sma_abs_change (it keeps its older name) and is\n"
    "ignored otherwise.";
constexpr char kGetOrderSig[] = "get_order($self, order_id)";
constexpr char kGetStopOrderSig[] = "get_stop_order($self, order_id)";
constexpr char kBestBidAskSig[] = "best_bid_ask($self)";
constexpr char kBestBidSig[] = "best_bid($self)";
constexpr char kBestAskSig[] = "best_ask($self)";
constexpr char kSpreadSig[] = "spread($self)";
constexpr char kLastTradeSig[] = "last_trade_price($self)";
constexpr char kTradesSig[] = "trades($self)";
constexpr char kEventsSig[] = "events($self)";
constexpr char kDepthSig[] = "depth($self, levels=10)";
constexpr char kFullBookSig[] = "full_book($self)";
constexpr char kPendingStopsSig[] = "pending_stop_count($self)";
constexpr char kClearTradesSig[] = "clear_trades($self)";
constexpr char kClearHistorySig[] = "clear_order_history($self)";
constexpr char kCompactSig[] = "compact($self)";
constexpr char kCompactDoc[] = "Remove tombstones from the order book.";

// The table ends with bind::kEndMethods. replay is the only static method, the one-line accessors
// are lambdas, and their counts are cast to uint64_t before conversion.
PyMethodDef kExchangeMethods[] = {
    bind::static_method<kReplaySig, replay, kReplayDoc>(),
    method<kSubmitLimitSig, submit_limit>(),
    method<kSubmitMarketSig, submit_market>(),
    method<kCancelSig, cancel>(),
    method<kModifySig, modify, kModifyDoc>(),
    method<kStopMarketSig, submit_stop_market>(),
    method<kStopLimitSig, submit_stop_limit>(),
    method<kTrailingMarketSig, submit_trailing_stop_market, kTrailingDoc>(),
    method<kTrailingLimitSig, submit_trailing_stop_limit, kTrailingDoc>(),
    method<kGetOrderSig, get_order>(),
    method<kGetStopOrderSig, get_stop_order>(),
    method<kBestBidAskSig, best_bid_ask>(),
    method<kBestBidSig, [](const Exchange& ex) { return ex.best_bid(); }>(),
    method<kBestAskSig, [](const Exchange& ex) { return ex.best_ask(); }>(),
    method<kSpreadSig, [](const Exchange& ex) { return ex.spread(); }>(),
    method<kLastTradeSig, [](const Exchange& ex) { return ex.last_trade_price(); }>(),
    method<kTradesSig, [](const Exchange& ex) { return trade_list(ex.trades()); }>(),
    method<kEventsSig, [](const Exchange& ex) { return event_list(ex.events()); }>(),
    method<kDepthSig, depth>(),
    method<kFullBookSig, [](const Exchange& ex) { return bind::wrap<BookSnapshot>(ex.full_book()); }>(),
    method<kPendingStopsSig, [](const Exchange& ex) { return static_cast<uint64_t>(ex.pending_stop_count()); }>(),
    method<kClearTradesSig, [](Exchange& ex) { ex.clear_trades(); }>(),
    method<kClearHistorySig, [](Exchange& ex) { return static_cast<uint64_t>(ex.clear_order_history()); }>(),
    method<kCompactSig, [](Exchange& ex) { ex.compact(); }, kCompactDoc>(),
    bind::kEndMethods,
};

// Only the constructor entry in add_exchange_class uses kNewSig.
constexpr char kNewSig[] = "Exchange()";

}  // namespace

// These overloads take results as rvalues and move them into new wrapper objects; every request
// method above returns through them.
PyObject* to_python(SubmitResult&& r) { return bind::wrap<SubmitResult>(std::move(r)); }
PyObject* to_python(CancelResult&& r) { return bind::wrap<CancelResult>(std::move(r)); }
PyObject* to_python(ModifyResult&& r) { return bind::wrap<ModifyResult>(std::move(r)); }
PyObject* to_python(StopSubmitResult&& r) { return bind::wrap<StopSubmitResult>(std::move(r)); }

int add_exchange_class(PyObject* m) {
  // The class gets no getset table (nullptr), exchange_repr as its repr, and a no-argument
  // constructor that builds a default Exchange under kNewSig.
  return bind::add_class<Exchange>(m, {"tessarin.Exchange", kExchangeDoc, kExchangeMethods, nullptr,
                                       bind::repr<exchange_repr>(),
                                       bind::constructor<Exchange, kNewSig, [] { return Exchange(); }>()});
}

}  // namespace tessarin::python
