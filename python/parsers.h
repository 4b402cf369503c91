// The shared argument parsers of the Python layer: side, time in force and
// symbol strings, with the messages every area reports for a bad value.
#ifndef TESSARIN_PYTHON_PARSERS_H_
#define TESSARIN_PYTHON_PARSERS_H_

#include <Python.h>

#include <string_view>

#include "bind/bind.h"
#include "side.h"
#include "tif.h"
#include "types.h"

namespace tessarin::python {

// Whether `text`, lowercased in ASCII only (no Unicode case folding, no
// trimming), equals `lower`.
bool equals_ascii_lower(std::string_view text, std::string_view lower);

// "buy"/"b" and "sell"/"s", ASCII case-insensitive; anything else raises
// ValueError quoting the argument exactly as passed.
Side parse_side(std::string_view text);
// "gtc", "ioc", "fok", ASCII case-insensitive.
TimeInForce parse_tif(std::string_view text);
// At most 8 UTF-8 bytes, stored unchanged.
Symbol parse_symbol(std::string_view text);

// Output texts: "buy"/"sell", "gtc"/"ioc"/"fok".
std::string_view side_text(Side side);
std::string_view tif_text(TimeInForce tif);

}  // namespace tessarin::python

namespace tessarin::bind {

// Side, time in force and symbol parameters: a str, read with the other
// arguments and parsed once all of them are converted.
template <>
struct Converter<Side> {
  static std::string_view convert(PyObject* o, std::string_view p) { return to_text(o, p); }
  static Side finish(std::string_view text) { return python::parse_side(text); }
};
template <>
struct Converter<TimeInForce> {
  static std::string_view convert(PyObject* o, std::string_view p) { return to_text(o, p); }
  static TimeInForce finish(std::string_view text) { return python::parse_tif(text); }
};
template <>
struct Converter<Symbol> {
  static std::string_view convert(PyObject* o, std::string_view p) { return to_text(o, p); }
  static Symbol finish(std::string_view text) { return python::parse_symbol(text); }
};

}  // namespace tessarin::bind

#endif  // TESSARIN_PYTHON_PARSERS_H_
