// A matrix argument given as rows of numbers: a list of lists, a list of
// tuples, any sequence of number sequences, or a two-dimensional NumPy array.
// Converted into owned rows of doubles, safe to use without the interpreter
// lock. Rows are not required to have equal lengths; validating the shape is
// the core's business.
#ifndef TESSARIN_PYTHON_BIND_FLOAT_ROWS_H_
#define TESSARIN_PYTHON_BIND_FLOAT_ROWS_H_

#include <Python.h>

#include <string_view>
#include <vector>

#include "bind/convert.h"

namespace tessarin::bind {

using FloatRows = std::vector<std::vector<double>>;

// A C-contiguous float64 buffer of two dimensions is copied a row at a time
// with no Python call per element; anything else is read as a sequence of
// float series (see FloatSeries). TypeError names `param`.
FloatRows to_float_rows(PyObject* obj, std::string_view param);

template <>
struct Converter<FloatRows> {
  static FloatRows convert(PyObject* o, std::string_view p) { return to_float_rows(o, p); }
};

}  // namespace tessarin::bind

#endif  // TESSARIN_PYTHON_BIND_FLOAT_ROWS_H_
