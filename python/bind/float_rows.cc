#include "bind/float_rows.h"

#include "bind/buffer_format.h"

#include <cstring>
#include <optional>

namespace tessarin::bind {
namespace {

// The rows of a C-contiguous two-dimensional float64 buffer, or nothing when
// `obj` exposes no such buffer.
std::optional<FloatRows> rows_from_buffer(PyObject* obj) {
  if (!PyObject_CheckBuffer(obj) || PyBytes_Check(obj) || PyByteArray_Check(obj)) return std::nullopt;
  Py_buffer view;
  if (PyObject_GetBuffer(obj, &view, PyBUF_FORMAT | PyBUF_C_CONTIGUOUS) != 0) {
    PyErr_Clear();  // not contiguous: read it as a sequence of rows
    return std::nullopt;
  }
  std::optional<FloatRows> rows;
  if (view.ndim == 2 && element_kind(view) == ElementKind::kFloat && view.itemsize == 8) {
    const size_t n_rows = static_cast<size_t>(view.shape[0]);
    const size_t n_cols = static_cast<size_t>(view.shape[1]);
    // Copied byte-wise: an array made from a buffer at an odd offset need not
    // be aligned for double.
    const auto* bytes = static_cast<const char*>(view.buf);
    const size_t row_bytes = n_cols * sizeof(double);
    try {
      rows.emplace(n_rows, std::vector<double>(n_cols));
      for (size_t t = 0; row_bytes > 0 && t < n_rows; ++t) {
        std::memcpy((*rows)[t].data(), bytes + t * row_bytes, row_bytes);
      }
    } catch (...) {
      PyBuffer_Release(&view);
      throw;
    }
  }
  PyBuffer_Release(&view);
  return rows;
}

}  // namespace

FloatRows to_float_rows(PyObject* obj, std::string_view param) {
  if (std::optional<FloatRows> rows = rows_from_buffer(obj)) return std::move(*rows);
  // Strong references to every row first: converting a row may run Python code
  // (an element's __float__) that changes the outer list.
  const std::vector<Ref> items = to_object_list(obj, param);
  FloatRows rows;
  rows.reserve(items.size());
  for (const Ref& row : items) rows.push_back(FloatSeries::from(row.get(), param).to_vector());
  return rows;
}

}  // namespace tessarin::bind
