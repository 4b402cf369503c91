// A value or the error that prevented it: what every fallible operation of the
// libraries returns, so failures travel as values and callers decide what they
// mean. `Error` is the core's own error value; a library with a richer error
// (the broker's) uses Expected<T, ThatError> and says how it reads as an Error.
//
// Rules:
//   1. An Expected holds exactly one of the two, chosen at construction.
//   2. Reading the absent side (value() of an error, error() of a value) is a
//      bug, reported as an invariant failure, never undefined behaviour.
//   3. An error converts implicitly only when it cannot be mistaken for a value
//      (E and T not convertible either way); Unexpected{e} always works.
#ifndef TESSARIN_EXPECTED_H_
#define TESSARIN_EXPECTED_H_

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "invariant.h"

namespace tessarin {

// Why an operation failed, in the terms that decide what a caller does about it.
enum class ErrorKind : uint8_t {
  kInvalidInput,  // the input is malformed or out of range: fixing it is the caller's part
  kIo,            // a file or stream failed: the system refused, or its content is unusable
  kExternal,      // a system outside the process (a broker) refused or failed
};

// The core's error value: a kind and the text users see. An I/O error raised by a
// system call carries its errno and no text of its own (the system's text is
// implied); every other error carries its text.
class Error {
 public:
  static Error invalid_input(std::string message) { return {ErrorKind::kInvalidInput, std::move(message), 0}; }
  static Error io(std::string message) { return {ErrorKind::kIo, std::move(message), 0}; }
  // REQUIRES: error_number != 0.
  static Error os(int error_number) { return {ErrorKind::kIo, {}, error_number}; }
  static Error external(std::string message) { return {ErrorKind::kExternal, std::move(message), 0}; }

  ErrorKind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  // The errno of the failed system call, or 0.
  int os_errno() const { return os_errno_; }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  Error(ErrorKind kind, std::string message, int os_errno)
      : kind_(kind), message_(std::move(message)), os_errno_(os_errno) {}

  ErrorKind kind_;
  std::string message_;
  int os_errno_;
};

// How an error of another library reads as an Error: that library declares an
// overload of to_error next to its error type; this one is the identity.
inline const Error& to_error(const Error& error) { return error; }

// Marks an error where a value could also be meant: return Unexpected{e}.
template <class E>
class Unexpected {
 public:
  explicit Unexpected(E error) : error_(std::move(error)) {}

  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_;
};

template <class E>
Unexpected(E) -> Unexpected<E>;

template <class T, class E = Error>
class [[nodiscard]] Expected {
  static_assert(!std::is_reference_v<T> && !std::is_reference_v<E>, "holds values only");

  static constexpr bool kErrorIsUnambiguous =
      !std::is_convertible_v<const E&, T> && !std::is_convertible_v<const T&, E>;
  // An E is an error wherever it can be one (rule 3); where it cannot (T == E,
  // say), it is a value, as any other argument T is constructible from.
  template <class U>
  static constexpr bool kIsValueArgument =
      std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Expected> &&
      !std::is_same_v<std::remove_cvref_t<U>, Unexpected<E>> &&
      !(kErrorIsUnambiguous && std::is_same_v<std::remove_cvref_t<U>, E>);

 public:
  using value_type = T;
  using error_type = E;

  // A value; implicit where T's own construction from `value` is.
  template <class U = T>
    requires kIsValueArgument<U>
  explicit(!std::is_convertible_v<U&&, T>) Expected(U&& value)
      : v_(std::in_place_index<0>, std::forward<U>(value)) {}

  Expected(Unexpected<E> error) : v_(std::in_place_index<1>, std::move(error).error()) {}  // NOLINT

  Expected(E error)  // NOLINT: implicit by design, see rule 3
    requires kErrorIsUnambiguous
      : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // REQUIRES: ok().
  const T& value() const& { return std::get<0>(checked_value()); }
  T& value() & { return std::get<0>(checked_value()); }
  T&& value() && { return std::get<0>(std::move(checked_value())); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  // REQUIRES: !ok().
  const E& error() const& { return std::get<1>(checked_error()); }
  E&& error() && { return std::get<1>(std::move(checked_error())); }

  friend bool operator==(const Expected&, const Expected&) = default;

 private:
  using Storage = std::variant<T, E>;
  Storage& checked_value() {
    check_invariant(ok(), "value() of an Expected holding an error");
    return v_;
  }
  const Storage& checked_value() const {
    check_invariant(ok(), "value() of an Expected holding an error");
    return v_;
  }
  Storage& checked_error() {
    check_invariant(!ok(), "error() of an Expected holding a value");
    return v_;
  }
  const Storage& checked_error() const {
    check_invariant(!ok(), "error() of an Expected holding a value");
    return v_;
  }

  Storage v_;
};

// Success without a value, or the error.
template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  // Success.
  Expected() = default;
  Expected(Unexpected<E> error) : error_(std::move(error).error()) {}  // NOLINT
  Expected(E error) : error_(std::move(error)) {}                     // NOLINT

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  // Nothing to read; REQUIRES: ok(), so that a forgotten check shows.
  void value() const { check_invariant(ok(), "value() of an Expected holding an error"); }

  // REQUIRES: !ok().
  const E& error() const& {
    check_invariant(!ok(), "error() of an Expected holding a value");
    return *error_;
  }
  E&& error() && {
    check_invariant(!ok(), "error() of an Expected holding a value");
    return std::move(*error_);
  }

  friend bool operator==(const Expected&, const Expected&) = default;

 private:
  std::optional<E> error_;  // empty on success
};

}  // namespace tessarin

#endif  // TESSARIN_EXPECTED_H_
