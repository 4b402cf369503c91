// Shared declarations of the portfolio area of the module: the classes
// CostModel, Portfolio, Position and Metrics, and the conversions of price and
// target lists they share.
#ifndef TESSARIN_PYTHON_PORTFOLIO_AREA_H_
#define TESSARIN_PYTHON_PORTFOLIO_AREA_H_

#include <Python.h>

#include <optional>
#include <string>
#include <vector>

#include "bind/bind.h"
#include "portfolio/metrics.h"
#include "portfolio/portfolio.h"

namespace tessarin::python {

// A sequence (not str, not dict) of (str, int) pairs: symbol and cents.
std::vector<PricePair> price_list_arg(PyObject* obj, std::string_view param);
// A sequence of (str, float) pairs: symbol and weight.
std::vector<TargetWeight> target_list_arg(PyObject* obj, std::string_view param);

// The checks of Portfolio's sizing settings, shared by its setters (which raise
// ValueError with the message) and the backtest's options: the message of a
// refused value, or nullopt.
std::optional<std::string> quantity_step_error(int64_t step);
std::optional<std::string> non_negative_error(int64_t value, const char* name);
std::optional<std::string> band_error(double bps);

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
