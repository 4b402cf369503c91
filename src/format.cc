#include "format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tessarin {
namespace {

// The shortest round-trip significant digits of a finite value and where the
// decimal point falls: value = 0.digits * 10^point.
struct ShortestDigits {
  bool negative = false;
  std::string digits;
  int point = 0;
};

ShortestDigits shortest_digits(double value) {
  // Scientific form gives the significant digits and the decimal exponent
  // separately, e.g. "-1.2345e-07".
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view text(buf, static_cast<size_t>(end - buf));
  ShortestDigits out;
  if (text.front() == '-') {
    out.negative = true;
    text.remove_prefix(1);
  }
  const size_t e_pos = text.find('e');
  out.point = std::atoi(std::string(text.substr(e_pos + 1)).c_str()) + 1;
  for (char c : text.substr(0, e_pos)) {
    if (c != '.') out.digits.push_back(c);
  }
  return out;
}

// Writes the shortest round-trip digits of a finite value positionally.
std::string positional_shortest(double value) {
  const ShortestDigits shortest = shortest_digits(value);
  const std::string& digits = shortest.digits;
  const int point = shortest.point;  // digits before the decimal point
  const int n = static_cast<int>(digits.size());
  std::string out = shortest.negative ? "-" : "";
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (point >= n) {
    out += digits;
    out.append(static_cast<size_t>(point - n), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<size_t>(point), std::string::npos);
  }
  return out;
}

const char* non_finite_text(double value) {
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "inf" : "-inf";
}

}  // namespace

std::string format_shortest(double value) {
  if (!std::isfinite(value)) return non_finite_text(value);
  return positional_shortest(value);
}

std::string format_debug(double value) {
  if (!std::isfinite(value)) return non_finite_text(value);
  std::string out = positional_shortest(value);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

// Where JSON numbers switch to the exponent form (as the common shortest
// float printers lay them out).
constexpr int kMaxPositionalPoint = 16;
constexpr int kMinPositionalPoint = -4;

std::string format_json_double(double value) {
  const ShortestDigits shortest = shortest_digits(value);
  if (shortest.point >= kMinPositionalPoint && shortest.point <= kMaxPositionalPoint) return format_debug(value);
  std::string out = shortest.negative ? "-" : "";
  out += shortest.digits.front();
  if (shortest.digits.size() > 1) {
    out += '.';
    out.append(shortest.digits, 1, std::string::npos);
  }
  return out + "e" + std::to_string(shortest.point - 1);
}

std::string format_fixed(double value, int decimals) {
  if (!std::isfinite(value)) return non_finite_text(value);
  decimals = std::clamp(decimals, 0, kMaxFixedDecimals);
  // Room for the largest double (309 integer digits), sign, point and decimals.
  char buf[312 + kMaxFixedDecimals];
  // to_chars with a precision rounds the exact binary value half to even and
  // keeps the sign of negative zero, as printf's %.*f does, at a fraction of
  // its cost (risk reports format several values per call).
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return std::string(buf, static_cast<size_t>(end - buf));
}

std::string concat(std::initializer_list<std::string_view> pieces) {
  size_t size = 0;
  for (std::string_view p : pieces) size += p.size();
  std::string out;
  out.reserve(size);
  for (std::string_view p : pieces) out.append(p);
  return out;
}

}  // namespace tessarin
