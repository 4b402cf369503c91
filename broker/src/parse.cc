/*
 * Converts broker number texts to doubles, falling back to 0 with a logged warning, turns float
 * dollars into integer cents or an error, and quotes text for log lines. parse_f64_or_zero builds
 * its warning text only when the Log enables Warn.
 */
#include "broker/src/parse.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tessarin::broker {
namespace {

// from_chars reads the same grammar except a leading '+', which it refuses.
std::string_view without_plus(std::string_view text) {
  // Only a plus followed by something other than another sign is removed: "+5" becomes "5", while
  // "+-5", "++5" and a lone "+" stay as given and so fail to parse.
  if (text.size() >= 2 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

}  // namespace

std::string quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\u{";
      if (byte >= 16) out += kHex[byte >> 4];
      out += kHex[byte & 15];
      out += '}';
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

double parse_f64_or_zero(const Log& log, std::string_view label, std::string_view text) {
  const std::string_view body = without_plus(text);
  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  const bool whole = end == body.data() + body.size();
  // A magnitude beyond the double range reads as infinity (or zero), as strtod has it.
  if (ec == std::errc::result_out_of_range && whole) return std::strtod(std::string(body).c_str(), nullptr);
  if (ec == std::errc() && whole) return value;
  log.write(LogLevel::Warn, kParseTarget, [&] {
    return std::string(label) + ": failed to parse " + quoted(text) + " as f64 (" +
           (text.empty() ? "cannot parse float from empty string" : "invalid float literal") + "); using 0";
  });
  return 0;
}

Result<int64_t> to_cents(std::string_view label, double dollars) {
  if (!std::isfinite(dollars)) return BrokerError::non_finite(std::string(label), dollars);
  const double r = std::round(dollars * 100);  // halves away from zero
  // The bounds are -2^63 and 2^63, both exact doubles; the upper one is excluded because 2^63
  // itself does not fit in int64_t.
  if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) {
    return BrokerError::out_of_range(std::string(label), dollars);
  }
  return static_cast<int64_t>(r);
}

}  // namespace tessarin::broker
