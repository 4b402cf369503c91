#include "schedule.h"

#include <string>

#include "parsers.h"

namespace tessarin::python {
namespace {

using bind::Ref;

// A list or tuple, held as is, or any other sequence copied into a list; str,
// bytes and dict are refused (a dict would yield only its keys).
Ref fast_sequence(PyObject* obj, std::string_view param, const char* expected) {
  if (PyUnicode_Check(obj) || PyBytes_Check(obj) || PyDict_Check(obj) || !PySequence_Check(obj)) {
    bind::argument_error(PyExc_TypeError, param,
                         std::string("expected ") + expected + ", got " + std::string(bind::type_name(obj)));
  }
  return Ref::steal(bind::check(PySequence_Fast(obj, expected)));
}

std::span<PyObject*> items_of(const Ref& seq) {
  return {PySequence_Fast_ITEMS(seq.get()), static_cast<size_t>(PySequence_Fast_GET_SIZE(seq.get()))};
}

// Calls f(item) for each item of a list or tuple from fast_sequence. A value's
// conversion may run Python code (__float__, __index__) that changes a list
// being read, so the size is read again each time and the item held meanwhile.
template <class F>
void for_each_item(const Ref& seq, F&& f) {
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(seq.get()); ++i) {
    const Ref item = Ref::borrow(PySequence_Fast_GET_ITEM(seq.get(), i));
    f(item.get());
  }
}

// The symbol and value objects of one pair (borrowed; `holder` keeps a copied
// sequence alive).
std::pair<Symbol, PyObject*> pair_items(PyObject* item, std::string_view param, const char* shape, Ref& holder) {
  PyObject* first = nullptr;
  PyObject* second = nullptr;
  if (PyTuple_CheckExact(item) && PyTuple_GET_SIZE(item) == 2) {
    first = PyTuple_GET_ITEM(item, 0);
    second = PyTuple_GET_ITEM(item, 1);
  } else {
    holder = fast_sequence(item, param, shape);
    const std::span<PyObject*> pair = items_of(holder);
    if (pair.size() != 2) {
      bind::argument_error(PyExc_TypeError, param,
                           std::string("expected a sequence of ") + shape + " pairs, found one of length " +
                               std::to_string(pair.size()));
    }
    first = pair[0];
    second = pair[1];
  }
  return {parse_symbol(bind::to_text(first, param)), second};
}

// Converts a list per period of pairs, `convert` taking (symbol, value object).
template <class Row, class F>
std::vector<Row> rows_of(PyObject* obj, std::string_view param, const char* shape, F&& convert) {
  const Ref periods = fast_sequence(obj, param, "a list of periods");
  std::vector<Row> rows;
  rows.reserve(items_of(periods).size());
  for_each_item(periods, [&](PyObject* period) {
    const Ref pairs = fast_sequence(period, param, "a sequence of pairs");
    Row& row = rows.emplace_back();
    row.reserve(items_of(pairs).size());
    for_each_item(pairs, [&](PyObject* item) {
      Ref holder;
      const auto [symbol, value] = pair_items(item, param, shape, holder);
      const Ref held = Ref::borrow(value);
      row.emplace_back(symbol, convert(held.get()));
    });
  });
  return rows;
}

}  // namespace

WeightSchedule weight_schedule_arg(PyObject* obj, std::string_view param) {
  return rows_of<WeightRow>(obj, param, "(str, float)", [&](PyObject* v) { return bind::to_double(v, param); });
}

BarSchedule bar_schedule_arg(PyObject* obj, std::string_view param) {
  return rows_of<BarRow>(obj, param, "(str, BarPrices)", [&](PyObject* v) { return bind::immutable_value<BarPrices>(v, param); });
}

PriceSeries price_bars_arg(PyObject* obj, std::string_view param) {
  return rows_of<PriceBar>(obj, param, "(str, int)", [&](PyObject* v) { return bind::to_int64(v, param); });
}

std::vector<int64_t> int_list_arg(PyObject* obj, std::string_view param) {
  const Ref seq = fast_sequence(obj, param, "a sequence of int");
  std::vector<int64_t> out;
  out.reserve(items_of(seq).size());
  for_each_item(seq, [&](PyObject* item) { out.push_back(bind::to_int64(item, param)); });
  return out;
}

PyObject* SymbolTexts::get(const Symbol& symbol) {
  auto it = texts_.find(symbol);
  if (it == texts_.end()) it = texts_.emplace(symbol, Ref::steal(bind::to_py(symbol.text()))).first;
  return Py_NewRef(it->second.get());
}

PyObject* weight_row_list(const WeightRow& row, SymbolTexts& texts) {
  return bind::list_of(row, [&](const SymbolWeight& w) {
    PyObject* tuple = bind::check(PyTuple_New(2));
    PyTuple_SET_ITEM(tuple, 0, texts.get(w.first));
    PyObject* value = PyFloat_FromDouble(w.second);
    if (value == nullptr) {
      Py_DECREF(tuple);
      throw bind::ErrorAlreadySet{};
    }
    PyTuple_SET_ITEM(tuple, 1, value);
    return tuple;
  });
}

PyObject* weight_rows_list(const std::vector<WeightRow>& rows, SymbolTexts& texts) {
  return bind::list_of(rows, [&](const WeightRow& row) { return weight_row_list(row, texts); });
}

}  // namespace tessarin::python
