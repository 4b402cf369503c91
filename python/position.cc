// The Python Position class: a snapshot of one holding of a Portfolio.
#include <string>

#include "format.h"
#include "portfolio/fixed_point.h"
#include "portfolio_area.h"
#include "registry.h"
#include "text_template.h"

namespace tessarin::python {
namespace {

using bind::getter;
using bind::member;

// Divides in double so fractions survive: by the quantity docstring below, 2_500_000 micro-shares
// read as 2.5 shares.
double shares(const Position& p) { return static_cast<double>(p.quantity) / static_cast<double>(kMicrosPerShare); }

// Quantity is shown in shares through shares(), while the average price and realized profit stay
// in the cents stored on the Position.
std::string position_repr(const Position& p) {
  return format_template("Position(symbol={}, qty={}, avg_price={}, realized_pnl={})", p.symbol.text(), shares(p),
                         p.avg_entry_price, p.realized_pnl);
}

constexpr char kUnrealizedSig[] = "unrealized_pnl($self, price)";
constexpr char kUnrealizedDoc[] = "Profit of the open quantity at price (cents), in cents; 0 when flat.";

PyMethodDef kPositionMethods[] = {
    bind::method<kUnrealizedSig, [](const Position& p, int64_t price) { return p.unrealized_pnl(price); },
                 kUnrealizedDoc>(),
    bind::kEndMethods,
};

// quantity_whole uses C++ integer division, which truncates toward zero, so -1_500_000
// micro-shares give -1 rather than -2; the member entries read the fields directly.
PyGetSetDef kPositionGetSet[] = {
    getter<[](const Position& p) { return p.symbol.text(); }>("symbol"),
    getter<shares>("quantity", "Quantity in shares (micro-shares / 1_000_000)."),
    member<&Position::quantity>("quantity_micro", "Quantity in micro-shares."),
    getter<[](const Position& p) { return p.quantity / kMicrosPerShare; }>(
        "quantity_whole", "Whole shares, truncated toward zero."),
    member<&Position::avg_entry_price>("avg_entry_price"),
    member<&Position::realized_pnl>("realized_pnl"),
    member<&Position::total_cost>("total_cost"),
    bind::kEndGetSet,
};

constexpr char kPositionDoc[] =
    "A holding of one symbol: quantity in micro-shares, average entry price and cost basis in cents, and the "
    "profit realized so far. A snapshot: later fills do not change it.";

}  // namespace

// Registers the class with the method and attribute tables above and position_repr as its repr; no
// constructor is passed to add_class.
int add_position_class(PyObject* m) {
  return bind::add_class<Position>(
      m, {"tessarin.Position", kPositionDoc, kPositionMethods, kPositionGetSet, bind::repr<position_repr>()});
}

}  // namespace tessarin::python
