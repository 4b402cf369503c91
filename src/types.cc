/*
 * Builds the text forms of ids, prices and symbols. Symbol construction copies at most kCapacity
 * bytes into the zero-padded inline array.
 */
#include "types.h"

#include <cstring>

#include "invariant.h"

namespace tessarin {

namespace {

// Appends rather than `prefix + std::to_string(...)`, which trips a false
// -Wrestrict in GCC 12's inlined string concatenation.
template <typename Integer>
std::string wrap(const char* prefix, Integer value, const char* suffix) {
  std::string out = prefix;
  out += std::to_string(value);
  out += suffix;
  return out;
}

}  // namespace

// 42 gives "O42".
std::string order_id_text(OrderId id) { return wrap("O", id, ""); }

std::string order_id_debug(OrderId id) { return wrap("OrderId(", id, ")"); }

std::string price_debug(Price price) { return wrap("Price(", price, ")"); }

std::optional<Symbol> Symbol::try_new(std::string_view text) {
  if (text.size() > kCapacity) return std::nullopt;
  Symbol symbol;
  // Bytes past the length stay zero from the default constructor, which the word-based equality
  // and hash depend on.
  std::memcpy(symbol.bytes_.data(), text.data(), text.size());
  symbol.length_ = static_cast<uint8_t>(text.size());
  return symbol;
}

Symbol Symbol::from_text(std::string_view text) {
  std::optional<Symbol> symbol = try_new(text);
  // Text over 8 bytes is never truncated; this failure path is taken instead.
  if (!symbol) invariant_failure("Symbol must be at most 8 bytes");
  return *symbol;
}

std::string symbol_debug(const Symbol& symbol) {
  std::string out = "Symbol(\"";
  out.append(symbol.text());
  out += "\")";
  return out;
}

}  // namespace tessarin
