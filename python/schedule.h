// Conversions of the backtests' schedule arguments: one list per period of
// (str, value) pairs. They run once per pair of a run of hundreds of
// thousands, so lists and tuples are read in place and exact floats, ints and
// the module's BarPrices without a Python call; other sequences and number
// types take the general path with the same results and messages.
#ifndef TESSARIN_PYTHON_SCHEDULE_H_
#define TESSARIN_PYTHON_SCHEDULE_H_

#include <Python.h>

#include <string_view>
#include <unordered_map>
#include <vector>

#include "backtest/weight_backtest.h"
#include "bind/bind.h"
#include "portfolio/strategy.h"

namespace tessarin::python {

// A list per period of (str, float) pairs.
WeightSchedule weight_schedule_arg(PyObject* obj, std::string_view param);
// A list per period of (str, BarPrices) pairs.
BarSchedule bar_schedule_arg(PyObject* obj, std::string_view param);
// A list per bar of (str, int) pairs.
PriceSeries price_bars_arg(PyObject* obj, std::string_view param);
// A sequence of int.
std::vector<int64_t> int_list_arg(PyObject* obj, std::string_view param);

// Python str objects of the symbols of one result, made once per symbol: a
// result lists the same symbols in every period.
class SymbolTexts {
 public:
  PyObject* get(const Symbol& symbol);  // a new reference

 private:
  std::unordered_map<Symbol, bind::Ref> texts_;
};

// A new list of (str, float) tuples.
PyObject* weight_row_list(const WeightRow& row, SymbolTexts& texts);
// A new list per period of such lists.
PyObject* weight_rows_list(const std::vector<WeightRow>& rows, SymbolTexts& texts);

// Pauses the cyclic garbage collector while a large result is built. A result
// of per-period lists of (str, float) tuples allocates hundreds of thousands of
// tracked containers that cannot form a cycle; each allocation burst would
// otherwise start a collection that walks the young generation again. The
// previous state is restored on exit. Hold the interpreter lock.
class CollectorPause {
 public:
  CollectorPause() : was_enabled_(PyGC_Disable()) {}
  ~CollectorPause() {
    if (was_enabled_) PyGC_Enable();
  }
  CollectorPause(const CollectorPause&) = delete;
  CollectorPause& operator=(const CollectorPause&) = delete;

 private:
  int was_enabled_;
};

}  // namespace tessarin::python

namespace tessarin::bind {

template <>
struct Converter<WeightSchedule> {
  static WeightSchedule convert(PyObject* o, std::string_view p) { return python::weight_schedule_arg(o, p); }
};
template <>
struct Converter<BarSchedule> {
  static BarSchedule convert(PyObject* o, std::string_view p) { return python::bar_schedule_arg(o, p); }
};
template <>
struct Converter<PriceSeries> {
  static PriceSeries convert(PyObject* o, std::string_view p) { return python::price_bars_arg(o, p); }
};
template <>
struct Converter<std::vector<int64_t>> {
  static std::vector<int64_t> convert(PyObject* o, std::string_view p) { return python::int_list_arg(o, p); }
};

}  // namespace tessarin::bind

#endif  // TESSARIN_PYTHON_SCHEDULE_H_
