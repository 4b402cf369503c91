// Conversions between Python objects and native values, with the host's
// semantics: TypeError naming the parameter for a wrong type, OverflowError for
// an int outside the parameter's range, `str` refused where a sequence is
// expected. Each converter is a small overload that a binding opts into.
#ifndef TESSARIN_PYTHON_BIND_CONVERT_H_
#define TESSARIN_PYTHON_BIND_CONVERT_H_

#include <Python.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "bind/errors.h"
#include "units.h"

namespace tessarin::bind {

// An owned (strong) reference.
class Ref {
 public:
  Ref() = default;
  static Ref steal(PyObject* obj) { return Ref(obj); }
  static Ref borrow(PyObject* obj) { return Ref(Py_XNewRef(obj)); }
  Ref(Ref&& other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }
  Ref& operator=(Ref&& other) noexcept {
    std::swap(obj_, other.obj_);
    return *this;
  }
  ~Ref() { Py_XDECREF(obj_); }
  PyObject* get() const { return obj_; }
  PyObject* release() {
    PyObject* obj = obj_;
    obj_ = nullptr;
    return obj;
  }

 private:
  explicit Ref(PyObject* obj) : obj_(obj) {}
  PyObject* obj_ = nullptr;
};

// A float series argument, read without a Python call per element where the
// object allows it:
//   - a one-dimensional buffer of float64 (NumPy arrays, array.array) is viewed
//     in place when contiguous and aligned; float32, integer and bool buffers and
//     strided views are converted into an owned copy;
//   - an object without a buffer but with __array__ (a pandas Series) is turned
//     into an array by one call, and read as above, by position;
//   - lists, tuples and other sequences, buffers of other layouts, and array
//     likes whose dtype is not NumPy's (pandas' nullable types, whose pd.NA
//     must stay an error) are converted element by element, as float() would.
// A str is refused, as is a buffer of two or more dimensions (TypeError).
class FloatSeries {
 public:
  FloatSeries() = default;
  FloatSeries(FloatSeries&& other) noexcept;
  FloatSeries& operator=(FloatSeries&&) = delete;
  ~FloatSeries();

  static FloatSeries from(PyObject* obj, std::string_view param);

  std::span<const double> span() const { return view_; }
  size_t size() const { return view_.size(); }
  // An owned copy, safe to use without the interpreter lock.
  std::vector<double> to_vector() const { return {view_.begin(), view_.end()}; }

 private:
  // Reads `obj` when it exposes a numeric buffer; false when it has none or one
  // of a layout not read here. `shown` is the object named in messages.
  bool read_buffer(PyObject* obj, PyObject* shown, std::string_view param);

  Py_buffer buffer_{};
  bool has_buffer_ = false;
  std::vector<double> owned_;
  std::span<const double> view_;
};

// Raises TypeError "argument 'name': <message>".
[[noreturn]] void argument_error(PyObject* type, std::string_view param, std::string_view message);

// dict[key] = value, taking over the new reference `value` (released on failure
// too); the key is interned, as PyDict_SetItemString does.
void set_item(PyObject* dict, std::string_view key, PyObject* value);

// Python type name of an object, for messages.
std::string_view type_name(PyObject* obj);

int64_t to_int64(PyObject* obj, std::string_view param);
uint64_t to_uint64(PyObject* obj, std::string_view param);
double to_double(PyObject* obj, std::string_view param);
bool to_bool(PyObject* obj, std::string_view param);
// UTF-8 view of a str argument; valid while the object lives.
std::string_view to_text(PyObject* obj, std::string_view param);
// A list or tuple (or other sequence, copied) of objects; `str` refused.
std::vector<Ref> to_object_list(PyObject* obj, std::string_view param);
// The same sequence as PySequence_Fast gives it (the list or tuple itself, or a
// tuple copy of another sequence), for callers that read the elements in place.
Ref fast_sequence(PyObject* obj, std::string_view param);

template <class T>
struct Converter;  // specialised below for each supported parameter type

template <class T>
T from_py(PyObject* obj, std::string_view param) {
  return Converter<T>::convert(obj, param);
}

template <>
struct Converter<int64_t> {
  static int64_t convert(PyObject* o, std::string_view p) { return to_int64(o, p); }
};
template <>
struct Converter<uint64_t> {
  static uint64_t convert(PyObject* o, std::string_view p) { return to_uint64(o, p); }
};
// Narrower integers: OverflowError naming the parameter and the range.
template <>
struct Converter<uint16_t> {
  static uint16_t convert(PyObject* o, std::string_view p) {
    const int64_t v = to_int64(o, p);
    if (v < 0 || v > UINT16_MAX) argument_error(PyExc_OverflowError, p, "must be in 0..65535");
    return static_cast<uint16_t>(v);
  }
};
template <>
struct Converter<int32_t> {
  static int32_t convert(PyObject* o, std::string_view p) {
    const int64_t v = to_int64(o, p);
    if (v < INT32_MIN || v > INT32_MAX) argument_error(PyExc_OverflowError, p, "must fit in a signed 32-bit integer");
    return static_cast<int32_t>(v);
  }
};
// The broker's own order ids cross as int.
template <>
struct Converter<BrokerOrderId> {
  static BrokerOrderId convert(PyObject* o, std::string_view p) { return BrokerOrderId(to_uint64(o, p)); }
};
inline PyObject* to_py(BrokerOrderId id);
template <>
struct Converter<double> {
  static double convert(PyObject* o, std::string_view p) { return to_double(o, p); }
};
template <>
struct Converter<bool> {
  static bool convert(PyObject* o, std::string_view p) { return to_bool(o, p); }
};
template <>
struct Converter<std::string_view> {
  static std::string_view convert(PyObject* o, std::string_view p) { return to_text(o, p); }
};
template <>
struct Converter<FloatSeries> {
  static FloatSeries convert(PyObject* o, std::string_view p) { return FloatSeries::from(o, p); }
};
// A float series seen as a span: the series is held for the call.
template <>
struct Converter<std::span<const double>> {
  static FloatSeries convert(PyObject* o, std::string_view p) { return FloatSeries::from(o, p); }
  static std::span<const double> finish(const FloatSeries& s) { return s.span(); }
};
// An owned copy of a float series: for functions run without the interpreter lock.
template <>
struct Converter<std::vector<double>> {
  static std::vector<double> convert(PyObject* o, std::string_view p) { return FloatSeries::from(o, p).to_vector(); }
};
// An owned copy of a str argument's UTF-8 text.
template <>
struct Converter<std::string> {
  static std::string convert(PyObject* o, std::string_view p) { return std::string(to_text(o, p)); }
};
// A str argument's UTF-8 text together with the object it came from (an
// OSError names the object as its filename).
struct NamedText {
  PyObject* object;
  std::string_view text;
};
template <>
struct Converter<NamedText> {
  static NamedText convert(PyObject* o, std::string_view p) { return {o, to_text(o, p)}; }
};
template <class T>
struct Converter<std::optional<T>> {
  static std::optional<T> convert(PyObject* o, std::string_view p) {
    if (o == nullptr || o == Py_None) return std::nullopt;
    return from_py<T>(o, p);
  }
};

// An argument that may be omitted (its default shown as `...`: the function
// computes one) but, unlike std::optional, not given as None.
template <class T>
struct Maybe : std::optional<T> {
  using std::optional<T>::optional;
};
template <class T>
struct Converter<Maybe<T>> {
  static Maybe<T> convert(PyObject* o, std::string_view p) { return Maybe<T>(from_py<T>(o, p)); }
};

// An argument converted after every other argument has been converted and
// finished, for a function that checks a later parameter first. Converts to T
// and is one.
template <class T>
struct Deferred : T {
  explicit Deferred(T&& value) : T(std::move(value)) {}
};
struct UnreadArgument {
  PyObject* object;
  std::string_view param;
};
template <class T>
struct Converter<Deferred<T>> {
  static UnreadArgument convert(PyObject* o, std::string_view p) { return {o, p}; }
  static Deferred<T> finish(const UnreadArgument& a) { return Deferred<T>(from_py<T>(a.object, a.param)); }
};

// ---- native -> Python ---------------------------------------------------------
// Each returns a new reference and throws ErrorAlreadySet on failure.
inline PyObject* to_py(PyObject* owned) { return check(owned); }
inline PyObject* to_py(bool v) { return Py_NewRef(v ? Py_True : Py_False); }
inline PyObject* to_py(int64_t v) { return check(PyLong_FromLongLong(v)); }
inline PyObject* to_py(uint64_t v) { return check(PyLong_FromUnsignedLongLong(v)); }
inline PyObject* to_py(double v) { return check(PyFloat_FromDouble(v)); }
inline PyObject* to_py(std::string_view v) {
  return check(PyUnicode_FromStringAndSize(v.data(), static_cast<Py_ssize_t>(v.size())));
}
inline PyObject* to_py(const std::string& v) { return to_py(std::string_view(v)); }
inline PyObject* to_py(const char* v) { return to_py(std::string_view(v)); }
inline PyObject* none() { return Py_NewRef(Py_None); }
inline PyObject* to_py(BrokerOrderId id) { return to_py(id.value()); }

template <class T>
PyObject* to_py(const std::optional<T>& v) {
  return v ? to_py(*v) : none();
}

// A new list of converted elements; `convert(element)` returns a new reference.
template <class Range, class F>
PyObject* list_of(const Range& items, F&& convert) {
  PyObject* list = check(PyList_New(static_cast<Py_ssize_t>(std::size(items))));
  Py_ssize_t i = 0;
  for (const auto& item : items) {
    PyObject* element = nullptr;
    try {
      element = convert(item);
    } catch (...) {
      Py_DECREF(list);
      throw;
    }
    PyList_SET_ITEM(list, i++, element);
  }
  return list;
}

// A new list of float. Analytics results run to millions of values, so this is
// one tight loop of float allocations with no per-element dispatch.
PyObject* float_list(std::span<const double> values);
inline PyObject* to_py(const std::vector<double>& v) { return float_list(v); }

template <class T>
PyObject* to_py(const std::vector<T>& v) {
  return list_of(v, [](const T& x) { return to_py(x); });
}

// A new tuple of converted values.
template <class... T>
PyObject* tuple_of(const T&... values) {
  PyObject* tuple = check(PyTuple_New(sizeof...(T)));
  try {
    Py_ssize_t i = 0;
    ((PyTuple_SET_ITEM(tuple, i++, to_py(values))), ...);
  } catch (...) {
    Py_DECREF(tuple);  // unset items are null, which the tuple's destructor skips
    throw;
  }
  return tuple;
}

}  // namespace tessarin::bind

#endif  // TESSARIN_PYTHON_BIND_CONVERT_H_
