// The Python Order class: a read-only copy of one order of the order table.
#include <string>

#include "exchange_area.h"
#include "parsers.h"
#include "registry.h"
#include "text_template.h"

namespace tessarin::python {
namespace {

using bind::getter;
using bind::member;

// OrderStatus variant name lowercased as a whole: PartiallyFilled -> partiallyfilled.
std::string status_lower(OrderStatus status) { return std::string(lower_text_of(kOrderStatusNames, status)); }

// Shows fill progress as filled/original, e.g. qty=30/100 for an order of 100 with 30 filled. Side
// and status appear as lowercase text.
std::string order_repr(const Order& o) {
  return format_template("Order(id={}, side={}, price={}, qty={}/{}, status={})", o.id, side_text(o.side), o.price,
                         o.filled_quantity, o.original_quantity, status_lower(o.status));
}

// Fields are exposed directly by member. Side, status and time in force are converted to lowercase
// text by getter lambdas on each read.
PyGetSetDef kOrderGetSet[] = {
    member<&Order::id>("id"),
    getter<[](const Order& o) { return side_text(o.side); }>("side"),
    member<&Order::price>("price"),
    member<&Order::original_quantity>("original_quantity"),
    member<&Order::remaining_quantity>("remaining_quantity"),
    member<&Order::filled_quantity>("filled_quantity"),
    getter<[](const Order& o) { return status_lower(o.status); }>("status"),
    getter<[](const Order& o) { return tif_text(o.time_in_force); }>("time_in_force"),
    member<&Order::timestamp>("timestamp"),
    bind::kEndGetSet,
};

}  // namespace

// Order is registered with attributes and a repr but with no doc and no method table.
int add_order_class(PyObject* m) {
  return bind::add_class<Order>(m, {"tessarin.Order", nullptr, nullptr, kOrderGetSet, bind::repr<order_repr>()});
}

}  // namespace tessarin::python
