// Default values read from a binding's text signature: the literal a user sees
// in help() (`levels=10`, `tif="gtc"`, `risk_free=0.0`, `seed=None`) is the
// value the binding receives when the argument is omitted, so a default is
// written once. Whether a literal suits the parameter's type is checked at
// compile time.
#ifndef TESSARIN_PYTHON_BIND_DEFAULTS_H_
#define TESSARIN_PYTHON_BIND_DEFAULTS_H_

#include <Python.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "bind/convert.h"
#include "invariant.h"

namespace tessarin::bind {
namespace detail {

// `None`, or `...` (a default that stands for "computed from the other arguments").
constexpr bool is_none_literal(std::string_view t) { return t == "None" || t == "..."; }

constexpr bool is_digits(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

constexpr bool is_integer_literal(std::string_view t) {
  if (!t.empty() && t.front() == '-') t.remove_prefix(1);
  return is_digits(t);
}

// Decimal float literals as Python writes them: 0.0, 252.0, 1e-8, -0.5.
constexpr bool is_float_literal(std::string_view t) {
  if (!t.empty() && t.front() == '-') t.remove_prefix(1);
  const size_t exponent = t.find_first_of("eE");
  std::string_view mantissa = t.substr(0, exponent);
  if (exponent != std::string_view::npos) {
    std::string_view power = t.substr(exponent + 1);
    if (!power.empty() && (power.front() == '-' || power.front() == '+')) power.remove_prefix(1);
    if (!is_digits(power)) return false;
  }
  const size_t dot = mantissa.find('.');
  if (dot == std::string_view::npos) return is_digits(mantissa);
  const std::string_view whole = mantissa.substr(0, dot);
  const std::string_view fraction = mantissa.substr(dot + 1);
  return (whole.empty() || is_digits(whole)) && (fraction.empty() || is_digits(fraction)) &&
         !(whole.empty() && fraction.empty());
}

constexpr bool is_string_literal(std::string_view t) {
  return t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front();
}

template <class Int>
constexpr Int integer_value(std::string_view t) {
  const bool negative = !t.empty() && t.front() == '-';
  if (negative) t.remove_prefix(1);
  Int value = 0;
  for (char c : t) value = static_cast<Int>(value * 10 + static_cast<Int>(c - '0'));
  return negative ? static_cast<Int>(-value) : value;
}

}  // namespace detail

// Default<T>::accepts(text) tells whether `text` is a literal of T;
// Default<T>::make(text) is its value. Specialised per held type.
template <class T>
struct Default {
  static constexpr bool accepts(std::string_view) { return false; }
};

template <>
struct Default<int64_t> {
  static constexpr bool accepts(std::string_view t) { return detail::is_integer_literal(t); }
  static constexpr int64_t make(std::string_view t) { return detail::integer_value<int64_t>(t); }
};
template <>
struct Default<uint64_t> {
  static constexpr bool accepts(std::string_view t) { return detail::is_digits(t); }
  static constexpr uint64_t make(std::string_view t) { return detail::integer_value<uint64_t>(t); }
};
template <>
struct Default<bool> {
  static constexpr bool accepts(std::string_view t) { return t == "True" || t == "False"; }
  static constexpr bool make(std::string_view t) { return t == "True"; }
};
template <>
struct Default<double> {
  static constexpr bool accepts(std::string_view t) { return detail::is_float_literal(t); }
  static double make(std::string_view t) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    check_invariant(error == std::errc() && end == t.data() + t.size(), "float default of a text signature");
    return value;
  }
};
template <>
struct Default<std::string_view> {
  static constexpr bool accepts(std::string_view t) { return detail::is_string_literal(t); }
  static constexpr std::string_view make(std::string_view t) { return t.substr(1, t.size() - 2); }
};
template <class T>
struct Default<std::optional<T>> {
  static constexpr bool accepts(std::string_view t) {
    return detail::is_none_literal(t) || Default<T>::accepts(t);
  }
  static std::optional<T> make(std::string_view t) {
    if constexpr (requires { Default<T>::make(t); }) {
      if (!detail::is_none_literal(t)) return Default<T>::make(t);
    }
    return std::nullopt;
  }
};
template <class T>
struct Default<Maybe<T>> {
  static constexpr bool accepts(std::string_view t) { return t == "..."; }
  static Maybe<T> make(std::string_view) { return {}; }
};
}  // namespace tessarin::bind

#endif  // TESSARIN_PYTHON_BIND_DEFAULTS_H_
