// Calls a binding function with its arguments converted to the function's own
// parameter types, so each parameter is declared once: its name and default in
// the text signature, its type in the function.
//
//   SubmitResult submit_limit(Exchange& ex, Side side, Price price, uint64_t quantity, TimeInForce tif);
//   constexpr char kSig[] = "submit_limit($self, side, price, quantity, tif=\"gtc\")";
//
// The parameter count must match the text (checked at compile time), and an
// omitted argument takes the default literal written in the text. A parameter
// is read by the first rule that fits its type:
//   - a type with a Converter (numbers, str views, series, Side, Symbol, ...);
//   - `const T&` / `T&` of a class of this module: the instance, borrowed with
//     shared / exclusive access for the call ("Already borrowed" otherwise).
// Every argument is converted first, in order; converters with a second step
// (Side, TimeInForce and Symbol parse their text) run it after that, in order,
// so a call with a bad quantity and a bad side reports the quantity.
#ifndef TESSARIN_PYTHON_BIND_CALL_H_
#define TESSARIN_PYTHON_BIND_CALL_H_

#include <Python.h>

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "bind/access.h"
#include "bind/args.h"
#include "bind/convert.h"
#include "bind/defaults.h"
#include "bind/errors.h"
#include "bind/signature.h"

namespace tessarin::bind {

template <class T>
struct Object {
  PyObject_HEAD
  AccessFlag access;
  T value;
};

// The registered Python class of T. Set when the module executes.
template <class T>
struct Class {
  static inline PyTypeObject* type = nullptr;
  static inline const char* name = nullptr;  // short name, for messages
};

template <class T>
Object<T>* object_of(PyObject* self) {
  return reinterpret_cast<Object<T>*>(self);
}

template <class T>
bool is_instance(PyObject* obj) {
  return Class<T>::type != nullptr && PyObject_TypeCheck(obj, Class<T>::type);
}

// TypeError "argument 'param': expected Name, got type".
[[noreturn]] void wrong_class(std::string_view param, const char* expected, PyObject* got);

// An instance of T's class borrowed for one call with access A.
template <class T, Access A>
class Borrowed {
 public:
  Borrowed(PyObject* obj, std::string_view param) {
    if (!is_instance<T>(obj)) wrong_class(param, Class<T>::name, obj);
    Object<T>* o = object_of<T>(obj);
    acquire<A>(o->access);
    object_ = o;
  }
  Borrowed(Borrowed&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Borrowed& operator=(Borrowed&&) = delete;
  ~Borrowed() {
    if (object_ != nullptr) release<A>(object_->access);
  }

  T& get() const { return object_->value; }

 private:
  Object<T>* object_ = nullptr;
};

namespace detail {

template <class T>
concept HasConverter = requires(PyObject* o, std::string_view p) { Converter<T>::convert(o, p); };

// A converter with a second step (`finish`) that runs once every argument is converted.
template <class T>
concept HasFinish = requires(decltype(Converter<T>::convert(nullptr, {})) & held) { Converter<T>::finish(held); };

// How a binding parameter of type P is read: `Held` lives from conversion to
// the end of the call; `pass` turns it into the value the function receives.
template <class P>
struct Parameter;

template <class P>
  requires HasConverter<std::remove_cvref_t<P>>
struct Parameter<P> {
  using T = std::remove_cvref_t<P>;
  using Held = decltype(Converter<T>::convert(nullptr, {}));
  static Held read(PyObject* obj, std::string_view param) { return Converter<T>::convert(obj, param); }
  static decltype(auto) pass(Held& held) {
    if constexpr (HasFinish<T>) {
      return Converter<T>::finish(held);
    } else {
      return static_cast<Held&>(held);
    }
  }
};

template <class T>
  requires(!HasConverter<std::remove_const_t<T>>)
struct Parameter<T&> {
  using Held = Borrowed<std::remove_const_t<T>, std::is_const_v<T> ? Access::kShared : Access::kExclusive>;
  static Held read(PyObject* obj, std::string_view param) { return Held(obj, param); }
  static T& pass(Held& held) { return held.get(); }
};

template <class P>
using Held = typename Parameter<P>::Held;
template <class P>
using Passed = decltype(Parameter<P>::pass(std::declval<Held<P>&>()));

// A value per parameter, built by aggregate initialisation: the elements are
// produced in order, in place (converted values need not be movable).
template <size_t I, class T>
struct Slot {
  T value;
};
template <class Indices, class... T>
struct Slots;
template <size_t... I, class... T>
struct Slots<std::index_sequence<I...>, T...> : Slot<I, T>... {};

template <size_t I, class T>
T& slot(Slot<I, T>& s) {
  return s.value;
}

template <class R, class... A>
struct Signature_ {
  using Result = R;
  using Params = std::tuple<A...>;
};

template <class F>
struct Callable : Callable<decltype(&F::operator())> {};
template <class R, class... A>
struct Callable<R (*)(A...)> : Signature_<R, A...> {};
template <class C, class R, class... A>
struct Callable<R (C::*)(A...) const> : Signature_<R, A...> {};

// The argument of parameter I, converted; the signature's default when omitted.
template <const char* Sig, size_t I, class P>
Held<P> read_argument(const Args& a) {
  constexpr Param param = kSignature<Sig>.params[I];
  if constexpr (param.has_default) {
    if (!a.has(I)) {
      static_assert(Default<Held<P>>::accepts(param.default_text),
                    "the default in the text signature does not suit the parameter's type");
      if constexpr (std::is_trivially_copyable_v<Held<P>>) {
        static const Held<P> value = Default<Held<P>>::make(param.default_text);
        return value;
      } else {
        return Default<Held<P>>::make(param.default_text);
      }
    }
  }
  return Parameter<P>::read(a[I], param.name);
}

// Converts every argument, parses, then calls `body(passed...)`.
template <const char* Sig, class... P, size_t... I, class Body>
decltype(auto) call_with(const Args& a, std::index_sequence<I...>, Body&& body) {
  static_assert(sizeof...(P) == kSignature<Sig>.count,
                "the function's parameters and its text signature differ in number");
  [[maybe_unused]] Slots<std::index_sequence<I...>, Held<P>...> held{{read_argument<Sig, I, P>(a)}...};
  [[maybe_unused]] Slots<std::index_sequence<I...>, Passed<P>...> passed{{Parameter<P>::pass(slot<I>(held))}...};
  return body(std::forward<Passed<P>>(slot<I>(passed))...);
}

template <const char* Sig, class Params, class Body>
struct Caller;
template <const char* Sig, class... P, class Body>
struct Caller<Sig, std::tuple<P...>, Body> {
  static decltype(auto) call(const Args& a, Body&& body) {
    return call_with<Sig, P...>(a, std::index_sequence_for<P...>{}, std::forward<Body>(body));
  }
};

template <class Tuple>
struct DropFirst;
template <class A0, class... A>
struct DropFirst<std::tuple<A0, A...>> {
  using type = std::tuple<A...>;
};

}  // namespace detail

// Calls Fn(converted arguments...) for the bound arguments `a` of signature Sig.
template <const char* Sig, auto Fn>
decltype(auto) call_function(const Args& a) {
  using Params = typename detail::Callable<decltype(Fn)>::Params;
  auto body = [](auto&&... v) -> decltype(auto) { return Fn(std::forward<decltype(v)>(v)...); };
  return detail::Caller<Sig, Params, decltype(body)>::call(a, std::move(body));
}

// Calls Fn(self, converted arguments...).
template <const char* Sig, auto Fn, class Self>
decltype(auto) call_method(Self& self, const Args& a) {
  using Params = typename detail::DropFirst<typename detail::Callable<decltype(Fn)>::Params>::type;
  auto body = [&self](auto&&... v) -> decltype(auto) { return Fn(self, std::forward<decltype(v)>(v)...); };
  return detail::Caller<Sig, Params, decltype(body)>::call(a, std::move(body));
}

}  // namespace tessarin::bind

#endif  // TESSARIN_PYTHON_BIND_CALL_H_
