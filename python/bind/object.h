// Python classes that hold one native value: heap types built from a small spec,
// instances that own their value exclusively and carry the access flag, and the
// entry points (methods, static methods, module functions, read-only attributes,
// reprs, constructors) that turn a plain C++ function into a CPython callable.
//
// A binding is written as an ordinary function over native values, its
// parameters read as bind/call.h describes:
//   PyObject* f(Exchange& self, Side side, uint64_t quantity) -> a method taking exclusive access
//   Price     g(const Exchange& self)                         -> a method taking shared access
// The constness of the first parameter chooses the access; the result is
// converted with to_py unless it already is a PyObject* (void gives None).
#ifndef TESSARIN_PYTHON_BIND_OBJECT_H_
#define TESSARIN_PYTHON_BIND_OBJECT_H_

#include <Python.h>

#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "bind/access.h"
#include "bind/args.h"
#include "bind/call.h"
#include "bind/convert.h"
#include "bind/errors.h"
#include "bind/signature.h"

namespace tessarin::bind {

// Allocates an object of `type` and constructs its value from `make()`; the
// object is freed again when that throws (the value was never built: no
// destructor runs).
template <class T, class MakeValue>
PyObject* construct_object(PyTypeObject* type, MakeValue&& make) {
  PyObject* obj = check(type->tp_alloc(type, 0));
  Object<T>* o = object_of<T>(obj);
  try {
    new (&o->value) T(make());
  } catch (...) {
    type->tp_free(obj);
    Py_DECREF(type);
    throw;
  }
  new (&o->access) AccessFlag();
  return obj;
}

// A new Python object of T's class holding a value built from `args`.
template <class T, class... A>
PyObject* wrap(A&&... args) {
  return construct_object<T>(Class<T>::type, [&] { return T(std::forward<A>(args)...); });
}

// The value of `obj`, an instance of T's class, read without a borrow: only for
// classes without a mutating method. TypeError naming `param` otherwise.
template <class T>
const T& immutable_value(PyObject* obj, std::string_view param) {
  if (!is_instance<T>(obj)) wrong_class(param, Class<T>::name, obj);
  return object_of<T>(obj)->value;
}

// A new list of T objects, one per element of `items`.
template <class T, class Range>
PyObject* wrap_list(const Range& items) {
  return list_of(items, [](const auto& item) { return wrap<T>(item); });
}

// How a function's call treats the interpreter lock.
struct HoldLock {};
// The entry converts every argument into owned values, then runs the function
// with the lock released; its native result is turned into Python objects once
// the lock is taken back: by `Present(result)` or `Present(result, args...)`
// when given, by to_py otherwise. No parameter may be a view of a Python object.
template <auto Present = nullptr>
struct ReleaseLock {};

namespace detail {

template <auto Fn>
using Params = typename Callable<decltype(Fn)>::Params;
template <auto Fn>
using First = std::tuple_element_t<0, Params<Fn>>;
template <auto Fn>
using SelfType = std::remove_cvref_t<First<Fn>>;
template <auto Fn>
inline constexpr Access kAccessOf =
    std::is_const_v<std::remove_reference_t<First<Fn>>> ? Access::kShared : Access::kExclusive;

// Converts a binding's result into a new reference.
template <class F>
PyObject* result_of(F&& call) {
  using R = decltype(call());
  if constexpr (std::is_void_v<R>) {
    call();
    return none();
  } else if constexpr (std::is_same_v<R, PyObject*>) {
    return call();
  } else {
    return to_py(call());
  }
}

template <class P>
inline constexpr bool kViewsPythonObject =
    std::is_same_v<std::remove_cvref_t<P>, PyObject*> || std::is_same_v<std::remove_cvref_t<P>, std::string_view> ||
    std::is_same_v<std::remove_cvref_t<P>, FloatSeries>;

template <auto Present, class R, class Tuple, size_t... I>
constexpr bool takes_prefix(std::index_sequence<I...>) {
  return std::is_invocable_v<decltype(Present), R&, std::tuple_element_t<I, Tuple>...>;
}

// Present(result, the first K arguments), for the largest K it accepts.
template <auto Present, class R, class Tuple, size_t K = std::tuple_size_v<Tuple>>
PyObject* present(R& result, const Tuple& args) {
  if constexpr (takes_prefix<Present, R, Tuple>(std::make_index_sequence<K>{})) {
    return [&]<size_t... I>(std::index_sequence<I...>) {
      return Present(result, std::get<I>(args)...);
    }(std::make_index_sequence<K>{});
  } else if constexpr (K > 0) {
    return present<Present, R, Tuple, K - 1>(result, args);
  } else {
    static_assert(K > 0, "Present takes the result and the first arguments of the function");
    return nullptr;
  }
}

template <auto Fn, auto Present, class... V>
PyObject* run_unlocked(V&... args) {
  static_assert(!(kViewsPythonObject<V> || ...), "a function run without the interpreter lock takes owned values");
  using R = decltype(Fn(args...));
  static_assert(!std::is_void_v<R> && !std::is_same_v<R, PyObject*>, "the result is converted with the lock held");
  std::optional<R> result;
  {
    const ReleasedInterpreterLock unlocked;
    result.emplace(Fn(args...));
  }
  if constexpr (std::is_same_v<decltype(Present), std::nullptr_t>) {
    return to_py(*result);
  } else {
    return present<Present>(*result, std::tuple<V&...>(args...));
  }
}

template <const char* Sig, auto Fn, class Self>
PyObject* invoke_method(Self& self, const Args& a) {
  return result_of([&]() -> decltype(auto) { return call_method<Sig, Fn>(self, a); });
}

template <const char* Sig, auto Fn>
PyObject* method_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  using T = SelfType<Fn>;
  return guarded([&]() -> PyObject* {
    const Args a(kSignature<Sig>, Class<T>::name, args, nargs, kwnames);
    Object<T>* obj = object_of<T>(self);
    // Access is taken before any argument is converted: a conversion may run
    // Python code (__index__, __float__) that calls back into this object.
    AccessGuard<kAccessOf<Fn>> guard(obj->access);
    if constexpr (kAccessOf<Fn> == Access::kShared) {
      return invoke_method<Sig, Fn>(std::as_const(obj->value), a);
    } else {
      return invoke_method<Sig, Fn>(obj->value, a);
    }
  });
}

template <class Policy>
struct Lock;
template <>
struct Lock<HoldLock> {
  template <const char* Sig, auto Fn>
  static PyObject* call(const Args& a) {
    return result_of([&]() -> decltype(auto) { return call_function<Sig, Fn>(a); });
  }
};
template <auto Present>
struct Lock<ReleaseLock<Present>> {
  template <const char* Sig, auto Fn>
  static PyObject* call(const Args& a) {
    using Params = typename Callable<decltype(Fn)>::Params;
    auto body = [](auto&&... v) { return run_unlocked<Fn, Present>(v...); };
    return Caller<Sig, Params, decltype(body)>::call(a, std::move(body));
  }
};

template <const char* Sig, auto Fn, class Policy>
PyObject* function_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    const Args a(kSignature<Sig>, nullptr, args, nargs, kwnames);
    return Lock<Policy>::template call<Sig, Fn>(a);
  });
}

template <class E>
PyCFunction as_cfunction(E entry) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry));
}

template <auto Member>
struct MemberReader;
template <class T, class V, V T::*Member>
struct MemberReader<Member> {
  static const V& read(const T& value) { return value.*Member; }
};

template <auto Fn>
PyObject* getter_entry(PyObject* self, void*) {
  using T = SelfType<Fn>;
  return guarded([&]() -> PyObject* {
    Object<T>* obj = object_of<T>(self);
    AccessGuard<Access::kShared> guard(obj->access);
    return result_of([&] { return Fn(std::as_const(obj->value)); });
  });
}

// A setter changes the object: exclusive access, taken before the value is
// converted (a conversion may run Python code that reads the object).
template <auto Fn>
int setter_entry(PyObject* self, PyObject* value, void*) {
  using T = SelfType<Fn>;
  return guarded_int([&]() -> int {
    if (value == nullptr) raise(PyExc_AttributeError, "cannot delete attribute");
    Object<T>* obj = object_of<T>(self);
    AccessGuard<Access::kExclusive> guard(obj->access);
    Fn(obj->value, value);
    return 0;
  });
}

template <auto Fn>
PyObject* repr_entry(PyObject* self) {
  using T = SelfType<Fn>;
  return guarded([&]() -> PyObject* {
    Object<T>* obj = object_of<T>(self);
    AccessGuard<Access::kShared> guard(obj->access);
    return to_py(Fn(std::as_const(obj->value)));
  });
}

template <class T, const char* Sig, auto Make>
PyObject* constructor_entry(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    const Args a(kSignature<Sig>, nullptr, args, kwargs);
    return construct_object<T>(type, [&] { return call_function<Sig, Make>(a); });
  });
}

// The same construction through the vectorcall protocol: no argument tuple or
// dict is built, which matters for small values made by the hundred thousand.
template <class T, const char* Sig, auto Make>
PyObject* vector_constructor_entry(PyObject* callable, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    const Args a(kSignature<Sig>, nullptr, args, PyVectorcall_NARGS(nargsf), kwnames);
    return construct_object<T>(reinterpret_cast<PyTypeObject*>(callable), [&] { return call_function<Sig, Make>(a); });
  });
}

template <class T>
void dealloc_entry(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  object_of<T>(self)->value.~T();
  type->tp_free(self);
  Py_DECREF(type);  // instances of heap types own a reference to their type
}

}  // namespace detail

// ---- declarations used in method, getset and function tables ----------------------

// A method declared by its text signature; the first parameter's constness of
// Fn selects shared or exclusive access.
template <const char* Sig, auto Fn, const char* Doc = kNoDoc>
constexpr PyMethodDef method() {
  return {kFunctionName<Sig>.c_str(), detail::as_cfunction(&detail::method_entry<Sig, Fn>),
          METH_FASTCALL | METH_KEYWORDS, kDocString<Sig, Doc>.c_str()};
}

// A static method (called on the class) or a module-level function.
template <const char* Sig, auto Fn, const char* Doc = kNoDoc, class Policy = HoldLock>
constexpr PyMethodDef static_method() {
  return {kFunctionName<Sig>.c_str(), detail::as_cfunction(&detail::function_entry<Sig, Fn, Policy>),
          METH_FASTCALL | METH_KEYWORDS | METH_STATIC, kDocString<Sig, Doc>.c_str()};
}

template <const char* Sig, auto Fn, const char* Doc = kNoDoc, class Policy = HoldLock>
constexpr PyMethodDef function() {
  return {kFunctionName<Sig>.c_str(), detail::as_cfunction(&detail::function_entry<Sig, Fn, Policy>),
          METH_FASTCALL | METH_KEYWORDS, kDocString<Sig, Doc>.c_str()};
}

// A read-only attribute computed from the held value (shared access).
template <auto Fn>
constexpr PyGetSetDef getter(const char* name, const char* doc = nullptr) {
  return {name, &detail::getter_entry<Fn>, nullptr, doc, nullptr};
}

// A read-only attribute that is a data member of the held value:
// `bind::member<&Metrics::sharpe>("sharpe")`.
template <auto Member>
constexpr PyGetSetDef member(const char* name, const char* doc = nullptr) {
  return getter<detail::MemberReader<Member>::read>(name, doc);
}

// A settable attribute: Get reads the held value (shared access); Set is
// `void(T&, PyObject* value)`, converting and checking the value itself.
template <auto Get, auto Set>
constexpr PyGetSetDef property(const char* name, const char* doc = nullptr) {
  return {name, &detail::getter_entry<Get>, &detail::setter_entry<Set>, doc, nullptr};
}

template <auto Fn>
constexpr reprfunc repr() {
  return &detail::repr_entry<Fn>;
}

// A Python constructor: Make builds the value from the bound arguments.
template <class T, const char* Sig, auto Make>
constexpr newfunc constructor() {
  return &detail::constructor_entry<T, Sig, Make>;
}

// The vectorcall form of constructor<T, Sig, Make>(), for ClassSpec::vectorcall.
template <class T, const char* Sig, auto Make>
constexpr vectorcallfunc vector_constructor() {
  return &detail::vector_constructor_entry<T, Sig, Make>;
}

inline constexpr PyMethodDef kEndMethods = {nullptr, nullptr, 0, nullptr};
inline constexpr PyGetSetDef kEndGetSet = {nullptr, nullptr, nullptr, nullptr, nullptr};

struct ClassSpec {
  const char* qualified_name;  // "tessarin.Exchange"; a string literal
  const char* doc = nullptr;   // may begin with "Name(sig)\n--\n\n" for the constructor
  PyMethodDef* methods = nullptr;
  PyGetSetDef* getset = nullptr;
  reprfunc repr = nullptr;
  newfunc constructor = nullptr;  // none: the class cannot be instantiated from Python
  vectorcallfunc vectorcall = nullptr;  // optional fast path of `constructor`, same behaviour
};

// Creates T's class for `module` and adds it as a module attribute.
// Returns 0, or -1 with a Python error set.
int add_class_impl(PyObject* module, const ClassSpec& spec, Py_ssize_t basicsize, destructor dealloc,
                   PyTypeObject** type_slot, const char** name_slot);

template <class T>
int add_class(PyObject* module, const ClassSpec& spec) {
  return add_class_impl(module, spec, sizeof(Object<T>), &detail::dealloc_entry<T>, &Class<T>::type,
                        &Class<T>::name);
}

}  // namespace tessarin::bind

#endif  // TESSARIN_PYTHON_BIND_OBJECT_H_
