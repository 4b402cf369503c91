/*
 * Parses side, time-in-force and symbol text for the Python layer. Each parser looks the text up
 * in ASCII case-insensitive name tables and raises ValueError quoting the text when nothing
 * matches. The output functions map values back to their lowercase names through the same tables.
 */
#include "parsers.h"

#include <optional>
#include <string>

#include "enum_names.h"

namespace tessarin::python {
namespace {

// The one-letter forms the side parser accepts besides the names.
constexpr EnumNames<Side, 2> kSideLetters{{{Side::Buy, "B", "b"}, {Side::Sell, "S", "s"}}};
// Checked at compile time, so a malformed letter table fails the build.
static_assert(valid_names(kSideLetters));

}  // namespace

bool equals_ascii_lower(std::string_view text, std::string_view lower) {
  return tessarin::equals_ascii_lower(text, lower);
}

Side parse_side(std::string_view text) {
  // Full names are tried before letters, so both "SELL" and "s" give Side::Sell.
  if (const std::optional<Side> side = parse_ascii_ci(kSideNames, text)) return *side;
  if (const std::optional<Side> side = parse_ascii_ci(kSideLetters, text)) return *side;
  // Reached only when neither table matches, e.g. for "bid".
  bind::raise(PyExc_ValueError, "Invalid side '" + std::string(text) + "'. Use 'buy' or 'sell'.");
}

TimeInForce parse_tif(std::string_view text) {
  if (const std::optional<TimeInForce> tif = parse_ascii_ci(kTimeInForceNames, text)) return *tif;
  bind::raise(PyExc_ValueError,
              "Invalid time_in_force '" + std::string(text) + "'. Use 'gtc', 'ioc', or 'fok'.");
}

Symbol parse_symbol(std::string_view text) {
  // Any refusal by try_new is reported with the length message below.
  std::optional<Symbol> symbol = Symbol::try_new(text);
  if (!symbol) {
    bind::raise(PyExc_ValueError, "Symbol '" + std::string(text) + "' exceeds 8 bytes. Use a shorter symbol.");
  }
  return *symbol;
}

// Uses the same table as parsing, so the text printed for a side parses back to that side.
std::string_view side_text(Side side) { return lower_text_of(kSideNames, side); }

std::string_view tif_text(TimeInForce tif) { return lower_text_of(kTimeInForceNames, tif); }

}  // namespace tessarin::python
