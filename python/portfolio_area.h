// Shared declarations of the portfolio area of the module: the classes
// CostModel, Portfolio, Position and Metrics, and the conversions of price and
// target lists they share.
#ifndef TESSARIN_PYTHON_PORTFOLIO_AREA_H_
#define TESSARIN_PYTHON_PORTFOLIO_AREA_H_

#include <Python.h>

#include <optional>
#include <vector>

#include "bind/bind.h"
#include "portfolio/metrics.h"
#include "portfolio/portfolio.h"

namespace tessarin::python {

// A sequence (not str, not dict) of (str, int) pairs: symbol and cents.
std::vector<PricePair> price_list_arg(PyObject* obj, std::string_view param);
// A sequence of (str, float) pairs: symbol and weight.
std::vector<TargetWeight> target_list_arg(PyObject* obj, std::string_view param);

// The checks of Portfolio's sizing settings (ValueError with the setters'
// messages), shared by its setters and the backtest's options.
void check_quantity_step(int64_t step);
void check_non_negative(int64_t value, const char* name);
void check_band(double bps);

// A new Metrics object, or None.
PyObject* metrics_or_none(const std::optional<Metrics>& metrics);

}  // namespace tessarin::python

namespace tessarin::bind {

// Parameters given as lists of (symbol, price in cents) or (symbol, weight) pairs.
template <>
struct Converter<std::vector<PricePair>> {
  static std::vector<PricePair> convert(PyObject* o, std::string_view p) { return python::price_list_arg(o, p); }
};
template <>
struct Converter<std::vector<TargetWeight>> {
  static std::vector<TargetWeight> convert(PyObject* o, std::string_view p) { return python::target_list_arg(o, p); }
};

}  // namespace tessarin::bind

#endif  // TESSARIN_PYTHON_PORTFOLIO_AREA_H_
