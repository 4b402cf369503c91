#include "bind/convert.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "bind/buffer_format.h"

namespace tessarin::bind {
namespace {

// A new exception of `type` made from one message; null with an error set.
PyObject* exception_of(PyObject* type, const std::string& message) {
  Ref text = Ref::steal(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
  return text.get() != nullptr ? PyObject_CallOneArg(type, text.get()) : nullptr;
}

// Re-raises the pending error with the parameter named in front, as CPython's
// own argument handling words it: the same type when it can be made from one
// message, else ValueError (UnicodeEncodeError wants five arguments; made from
// one string it would become a TypeError about its own constructor). The
// original error stays attached as the cause.
[[noreturn]] void rename_pending_error(std::string_view param) {
#if PY_VERSION_HEX >= 0x030C0000
  Ref original = Ref::steal(PyErr_GetRaisedException());
#else
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value != nullptr && traceback != nullptr) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  Ref original = Ref::steal(value);
#endif
  std::string message = "argument '" + std::string(param) + "': ";
  Ref text = Ref::steal(original.get() != nullptr ? PyObject_Str(original.get()) : nullptr);
  const char* utf8 = text.get() != nullptr ? PyUnicode_AsUTF8(text.get()) : nullptr;
  if (utf8 != nullptr) message += utf8;
  PyErr_Clear();
  PyObject* raised = PyExc_TypeError;
  if (original.get() != nullptr) {
    raised = reinterpret_cast<PyObject*>(Py_TYPE(original.get()));
    if (PyErr_GivenExceptionMatches(raised, PyExc_UnicodeError)) raised = PyExc_ValueError;
  }
  Ref renamed = Ref::steal(exception_of(raised, message));
  if (renamed.get() == nullptr) {
    // A user-defined exception whose constructor wants more: keep its text in
    // the nearest built-in kind.
    PyErr_Clear();
    raised = PyErr_GivenExceptionMatches(raised, PyExc_ValueError) ? PyExc_ValueError : PyExc_TypeError;
    renamed = Ref::steal(exception_of(raised, message));
    if (renamed.get() == nullptr) throw ErrorAlreadySet{};
  }
  if (original.get() != nullptr && raised != reinterpret_cast<PyObject*>(Py_TYPE(original.get()))) {
    PyException_SetCause(renamed.get(), original.release());  // steals the reference
  }
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(renamed.get())), renamed.get());
  throw ErrorAlreadySet{};
}

// The int behind `obj`: itself, or the result of its __index__ (which may run
// Python code). New reference.
PyObject* as_index(PyObject* obj, std::string_view param) {
  if (PyLong_Check(obj)) return Py_NewRef(obj);
  PyObject* index = PyNumber_Index(obj);
  if (index == nullptr) rename_pending_error(param);
  return index;
}

// ---- float series from buffers ------------------------------------------------

// Element i of a one-dimensional buffer; strided views need not be aligned.
template <class T>
T element(const Py_buffer& view, size_t i) {
  T value;
  std::memcpy(&value, static_cast<const char*>(view.buf) + static_cast<Py_ssize_t>(i) * view.strides[0],
              sizeof value);
  return value;
}

template <class T>
void convert_elements(const Py_buffer& view, std::vector<double>& out) {
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<double>(element<T>(view, i));
}

template <class Signed, class Unsigned>
void convert_integers(const Py_buffer& view, bool is_signed, std::vector<double>& out) {
  if (is_signed) {
    convert_elements<Signed>(view, out);
  } else {
    convert_elements<Unsigned>(view, out);
  }
}

// Fills `out` (already sized) from the buffer; false for a layout not read here.
bool convert_buffer(const Py_buffer& view, std::vector<double>& out) {
  const ElementKind kind = element_kind(view);
  switch (kind) {
    case ElementKind::kUnsupported:
      return false;
    case ElementKind::kFloat:
      if (view.itemsize == 8) {
        convert_elements<double>(view, out);
      } else {
        convert_elements<float>(view, out);
      }
      return true;
    case ElementKind::kBool:
      for (size_t i = 0; i < out.size(); ++i) out[i] = element<uint8_t>(view, i) != 0 ? 1.0 : 0.0;
      return true;
    case ElementKind::kSigned:
    case ElementKind::kUnsigned:
      break;
  }
  const bool is_signed = kind == ElementKind::kSigned;
  switch (view.itemsize) {
    case 1: convert_integers<int8_t, uint8_t>(view, is_signed, out); return true;
    case 2: convert_integers<int16_t, uint16_t>(view, is_signed, out); return true;
    case 4: convert_integers<int32_t, uint32_t>(view, is_signed, out); return true;
    case 8: convert_integers<int64_t, uint64_t>(view, is_signed, out); return true;
    default: return false;
  }
}

// A float64 buffer the kernels can read in place: contiguous and aligned.
bool is_float64_in_place(const Py_buffer& view) {
  const bool contiguous = view.shape[0] <= 1 || view.strides[0] == static_cast<Py_ssize_t>(sizeof(double));
  const bool aligned = reinterpret_cast<uintptr_t>(view.buf) % alignof(double) == 0;
  return element_kind(view) == ElementKind::kFloat && view.itemsize == sizeof(double) && contiguous && aligned;
}

// Releases a buffer on every path unless handed over.
class BufferGuard {
 public:
  explicit BufferGuard(Py_buffer& view) : view_(&view) {}
  BufferGuard(const BufferGuard&) = delete;
  BufferGuard& operator=(const BufferGuard&) = delete;
  ~BufferGuard() {
    if (view_ != nullptr) PyBuffer_Release(view_);
  }
  void hand_over() { view_ = nullptr; }

 private:
  Py_buffer* view_;
};

// Whether `obj` declares a dtype that is not NumPy's: pandas' nullable, Arrow and
// categorical types. Their __array__ turns a missing value (pd.NA) into NaN, so
// such objects are read element by element, where pd.NA is refused as before.
bool has_foreign_dtype(PyObject* obj, std::string_view param) {
  Ref dtype = Ref::steal(PyObject_GetAttrString(obj, "dtype"));
  if (dtype.get() == nullptr) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) rename_pending_error(param);
    PyErr_Clear();
    return false;
  }
  // An object with a NumPy dtype comes from a process that has imported NumPy:
  // look it up without importing it.
  Ref name = Ref::steal(check(PyUnicode_FromString("numpy")));
  Ref numpy = Ref::steal(PyImport_GetModule(name.get()));
  if (numpy.get() == nullptr) {
    if (PyErr_Occurred()) rename_pending_error(param);
    return true;
  }
  Ref numpy_dtype = Ref::steal(PyObject_GetAttrString(numpy.get(), "dtype"));
  if (numpy_dtype.get() == nullptr) rename_pending_error(param);
  const int is_numpy = PyObject_IsInstance(dtype.get(), numpy_dtype.get());
  if (is_numpy < 0) rename_pending_error(param);
  return is_numpy == 0;
}

// The result of `obj.__array__()`, or null when `obj` has no such method. Array
// likes without a buffer (a pandas Series, whatever its index) give their values
// in order this way, in one call.
Ref array_of(PyObject* obj, std::string_view param) {
  Ref method = Ref::steal(PyObject_GetAttrString(obj, "__array__"));
  if (method.get() == nullptr) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) rename_pending_error(param);
    PyErr_Clear();
    return {};
  }
  Ref array = Ref::steal(PyObject_CallNoArgs(method.get()));
  if (array.get() == nullptr) rename_pending_error(param);
  return array;
}

}  // namespace

ElementKind element_kind(const Py_buffer& view) {
  constexpr char kNativeOrder = std::endian::native == std::endian::little ? '<' : '>';
  const char* format = view.format != nullptr ? view.format : "B";  // null means unsigned bytes
  if (*format == '@' || *format == '=' || *format == kNativeOrder) ++format;
  if (format[0] == '\0' || format[1] != '\0') return ElementKind::kUnsupported;
  // An integer's width is its item size: with '@' the letters name native C
  // types, with '=' and '<' standard sizes, and itemsize says which.
  switch (format[0]) {
    case 'f':
      return view.itemsize == 4 ? ElementKind::kFloat : ElementKind::kUnsupported;
    case 'd':
      return view.itemsize == 8 ? ElementKind::kFloat : ElementKind::kUnsupported;
    case 'b': case 'h': case 'i': case 'l': case 'q': case 'n':
      return ElementKind::kSigned;
    case 'B': case 'H': case 'I': case 'L': case 'Q': case 'N':
      return ElementKind::kUnsigned;
    case '?':
      return view.itemsize == 1 ? ElementKind::kBool : ElementKind::kUnsupported;
    default:
      return ElementKind::kUnsupported;
  }
}

void argument_error(PyObject* type, std::string_view param, std::string_view message) {
  raise(type, "argument '" + std::string(param) + "': " + std::string(message));
}

std::string_view type_name(PyObject* obj) { return Py_TYPE(obj)->tp_name; }

int64_t to_int64(PyObject* obj, std::string_view param) {
  PyObject* index = as_index(obj, param);
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(index, &overflow);
  Py_DECREF(index);
  if (overflow != 0) argument_error(PyExc_OverflowError, param, "int too big to convert");
  if (v == -1 && PyErr_Occurred()) rename_pending_error(param);
  return v;
}

uint64_t to_uint64(PyObject* obj, std::string_view param) {
  PyObject* index = as_index(obj, param);
  // Raises OverflowError for negative and for too large values.
  const unsigned long long v = PyLong_AsUnsignedLongLong(index);
  Py_DECREF(index);
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) rename_pending_error(param);
  return v;
}

double to_double(PyObject* obj, std::string_view param) {
  if (PyFloat_CheckExact(obj)) return PyFloat_AS_DOUBLE(obj);
  const double v = PyFloat_AsDouble(obj);
  if (v == -1.0 && PyErr_Occurred()) rename_pending_error(param);
  return v;
}

bool to_bool(PyObject* obj, std::string_view param) {
  if (obj == Py_True) return true;
  if (obj == Py_False) return false;
  argument_error(PyExc_TypeError, param, "expected bool, got " + std::string(type_name(obj)));
}

std::string_view to_text(PyObject* obj, std::string_view param) {
  if (!PyUnicode_Check(obj)) {
    argument_error(PyExc_TypeError, param, "expected str, got " + std::string(type_name(obj)));
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &size);
  if (utf8 == nullptr) rename_pending_error(param);
  return {utf8, static_cast<size_t>(size)};
}

Ref fast_sequence(PyObject* obj, std::string_view param) {
  if (PyUnicode_Check(obj)) argument_error(PyExc_TypeError, param, "expected a sequence, got str");
  if (!PySequence_Check(obj)) {
    argument_error(PyExc_TypeError, param, "expected a sequence, got " + std::string(type_name(obj)));
  }
  PyObject* fast = PySequence_Fast(obj, "expected a sequence");
  if (fast == nullptr) rename_pending_error(param);
  return Ref::steal(fast);
}

std::vector<Ref> to_object_list(PyObject* obj, std::string_view param) {
  const Ref fast = fast_sequence(obj, param);
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.get());
  PyObject** items = PySequence_Fast_ITEMS(fast.get());
  // Strong references: converting one element may run Python code that mutates
  // the caller's list.
  std::vector<Ref> out;
  out.reserve(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) out.push_back(Ref::borrow(items[i]));
  return out;
}

PyObject* float_list(std::span<const double> values) {
  const Py_ssize_t n = static_cast<Py_ssize_t>(values.size());
  PyObject* list = check(PyList_New(n));
  const double* x = values.data();
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PyFloat_FromDouble(x[i]);
    if (item == nullptr) {
      Py_DECREF(list);  // the unset items are null, which the list's destructor skips
      throw ErrorAlreadySet{};
    }
    PyList_SET_ITEM(list, i, item);
  }
  return list;
}

// ---- FloatSeries ----------------------------------------------------------------

FloatSeries::FloatSeries(FloatSeries&& other) noexcept
    : buffer_(other.buffer_),
      has_buffer_(other.has_buffer_),
      owned_(std::move(other.owned_)),
      view_(has_buffer_ ? other.view_ : std::span<const double>(owned_)) {
  other.has_buffer_ = false;
  other.view_ = {};
}

FloatSeries::~FloatSeries() {
  if (has_buffer_) PyBuffer_Release(&buffer_);
}

bool FloatSeries::read_buffer(PyObject* obj, PyObject* shown, std::string_view param) {
  // bytes and bytearray stay sequences of small ints, read below.
  if (!PyObject_CheckBuffer(obj) || PyBytes_Check(obj) || PyByteArray_Check(obj)) return false;
  Py_buffer view;
  if (PyObject_GetBuffer(obj, &view, PyBUF_RECORDS_RO) < 0) {
    PyErr_Clear();  // no buffer of this kind (NumPy refuses object arrays): read another way
    return false;
  }
  BufferGuard guard(view);
  if (view.ndim == 0) {
    argument_error(PyExc_TypeError, param, "expected a sequence of floats, got " + std::string(type_name(shown)));
  }
  if (view.ndim != 1) {
    argument_error(PyExc_TypeError, param,
                   "expected a one-dimensional series, got a " + std::to_string(view.ndim) + "-dimensional " +
                       std::string(type_name(shown)));
  }
  const size_t n = static_cast<size_t>(view.shape[0]);
  if (is_float64_in_place(view)) {
    guard.hand_over();
    buffer_ = view;
    has_buffer_ = true;
    view_ = {static_cast<const double*>(view.buf), n};
    return true;
  }
  owned_.resize(n);
  if (!convert_buffer(view, owned_)) {
    owned_.clear();
    return false;
  }
  view_ = owned_;
  return true;
}

FloatSeries FloatSeries::from(PyObject* obj, std::string_view param) {
  FloatSeries series;
  if (PyUnicode_Check(obj)) argument_error(PyExc_TypeError, param, "expected a sequence of floats, got str");
  // Lists and tuples are read element by element below; buffers and array likes
  // in one pass here, without a Python call per element.
  Ref array;  // keeps the result of __array__ alive while it is read
  if (!PyList_Check(obj) && !PyTuple_Check(obj)) {
    if (PyObject_CheckBuffer(obj)) {
      if (series.read_buffer(obj, obj, param)) return series;
    } else if (!has_foreign_dtype(obj, param) && (array = array_of(obj, param)).get() != nullptr) {
      if (series.read_buffer(array.get(), obj, param)) return series;
      obj = array.get();  // an array of objects: its elements are read one by one
    }
  }
  if (!PySequence_Check(obj)) {
    argument_error(PyExc_TypeError, param, "expected a sequence of floats, got " + std::string(type_name(obj)));
  }
  const Ref fast = Ref::steal(PySequence_Fast(obj, "expected a sequence of floats"));
  if (fast.get() == nullptr) rename_pending_error(param);
  series.owned_.reserve(static_cast<size_t>(PySequence_Fast_GET_SIZE(fast.get())));
  // An element's __float__ may run Python code that changes the caller's list:
  // the length and the item are read afresh for every element, and the element
  // is held while it converts.
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(fast.get()); ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(fast.get(), i);
    if (PyFloat_CheckExact(item)) {
      series.owned_.push_back(PyFloat_AS_DOUBLE(item));
      continue;
    }
    const Ref held = Ref::borrow(item);
    const double v = PyFloat_AsDouble(held.get());
    if (v == -1.0 && PyErr_Occurred()) rename_pending_error(param);
    series.owned_.push_back(v);
  }
  series.view_ = series.owned_;
  return series;
}

void set_item(PyObject* dict, std::string_view key, PyObject* value) {
  const Ref owned = Ref::steal(value);
  PyObject* name = check(PyUnicode_FromStringAndSize(key.data(), static_cast<Py_ssize_t>(key.size())));
  PyUnicode_InternInPlace(&name);
  const Ref owned_name = Ref::steal(name);
  if (PyDict_SetItem(dict, name, owned.get()) < 0) throw ErrorAlreadySet{};
}

}  // namespace tessarin::bind
