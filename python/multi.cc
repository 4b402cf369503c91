// The Python MultiExchange class: one Exchange per symbol, created on first use.
#include <string>

#include "exchange_area.h"
#include "parsers.h"
#include "registry.h"
#include "text_template.h"

namespace tessarin::python {
namespace {

using bind::method;

// A copy: changes made through the returned object never reach the collection.
PyObject* get_or_create(MultiExchange& mx, Symbol symbol) { return bind::wrap<Exchange>(mx.get_or_create(symbol)); }

// Each symbol's text becomes a Python str, so the list holds plain strings in the order
// mx.symbols() yields them.
PyObject* symbols(const MultiExchange& mx) {
  return bind::list_of(mx.symbols(), [](const Symbol& s) { return bind::to_py(s.text()); });
}

// Builds one (symbol, best bid, best ask) tuple per symbol, in the same order as symbols();
// reading prices creates no exchange.
PyObject* best_prices(const MultiExchange& mx) {
  return bind::list_of(mx.symbols(), [&](const Symbol& s) {
    // The pointer is used unchecked, so get must find an exchange for every symbol that symbols()
    // lists.
    const Exchange* ex = mx.get(s);
    return bind::tuple_of(s.text(), ex->best_bid(), ex->best_ask());
  });
}

// Symbol, side and time in force are parsed in that order, then the symbol's
// exchange is created if needed.
PyObject* submit_limit(MultiExchange& mx, Symbol symbol, Side side, Price price, uint64_t quantity,
                       TimeInForce tif) {
  // Because get_or_create is used, the first order on an unseen symbol creates that symbol's book,
  // and size() grows by one.
  return to_python(mx.get_or_create(symbol).submit_limit(side, price, quantity, tif));
}

PyObject* submit_market(MultiExchange& mx, Symbol symbol, Side side, uint64_t quantity) {
  return to_python(mx.get_or_create(symbol).submit_market(side, quantity));
}

// Cancelling on a symbol that has no exchange still creates one before the cancel runs, so a
// mistyped symbol changes len().
PyObject* cancel(MultiExchange& mx, Symbol symbol, uint64_t order_id) {
  return to_python(mx.get_or_create(symbol).cancel(order_id));
}

PyObject* modify(MultiExchange& mx, Symbol symbol, uint64_t order_id, Price price, uint64_t quantity) {
  return to_python(mx.get_or_create(symbol).modify(order_id, price, quantity));
}

// Only the number of exchanges is shown, e.g. MultiExchange(symbols=2) after orders on two
// symbols.
std::string multi_repr(const MultiExchange& mx) {
  return format_template("MultiExchange(symbols={})", mx.size());
}

// The line of two dashes after the first line is the CPython marker that makes that line the text
// signature and the rest the docstring.
constexpr char kMultiDoc[] = "MultiExchange()\n--\n\nMulti-symbol exchange wrapping one Exchange per symbol.";
constexpr char kNewSig[] = "MultiExchange()";
constexpr char kGetOrCreateSig[] = "get_or_create($self, symbol)";
constexpr char kSymbolsSig[] = "symbols($self)";
constexpr char kBestPricesSig[] = "best_prices($self)";
// tif may be omitted and then defaults to "gtc", which parse_tif accepts in any ASCII case.
constexpr char kSubmitLimitSig[] = "submit_limit($self, symbol, side, price, quantity, tif=\"gtc\")";
constexpr char kSubmitMarketSig[] = "submit_market($self, symbol, side, quantity)";
constexpr char kCancelSig[] = "cancel($self, symbol, order_id)";
constexpr char kModifySig[] = "modify($self, symbol, order_id, new_price, new_quantity)";
constexpr char kLenSig[] = "len($self)";

// len is exposed as a method that returns size() as an int. The table ends with the kEndMethods
// sentinel that CPython requires.
PyMethodDef kMultiMethods[] = {
    method<kGetOrCreateSig, get_or_create>(),
    method<kSymbolsSig, symbols>(),
    method<kBestPricesSig, best_prices>(),
    method<kSubmitLimitSig, submit_limit>(),
    method<kSubmitMarketSig, submit_market>(),
    method<kCancelSig, cancel>(),
    method<kModifySig, modify>(),
    method<kLenSig, [](const MultiExchange& mx) { return static_cast<uint64_t>(mx.size()); }>(),
    bind::kEndMethods,
};

}  // namespace

// Registers the class with its no-argument constructor and passes add_class's status back to
// module setup.
int add_multi_exchange_class(PyObject* m) {
  return bind::add_class<MultiExchange>(
      m, {"tessarin.MultiExchange", kMultiDoc, kMultiMethods, nullptr, bind::repr<multi_repr>(),
          bind::constructor<MultiExchange, kNewSig, [] { return MultiExchange(); }>()});
}

}  // namespace tessarin::python
