// The names of an enumeration, from one table declared next to it: each row holds
// an enumerator, its exact text (the system's own output, "PartiallyFilled") and
// its lowercase text (what the Python layer writes and reads, "partiallyfilled").
// Both directions, enumerator to text and text to enumerator, read the same rows,
// so they cannot disagree.
//
// A table is valid (check it with static_assert(valid_names(table))) when:
//   1. row i holds the enumerator whose value is i, so a lookup is an index;
//   2. each lowercase text is the exact text lowercased in ASCII.
#ifndef TESSARIN_ENUM_NAMES_H_
#define TESSARIN_ENUM_NAMES_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tessarin {

template <class Enum>
struct EnumName {
  Enum value;
  std::string_view text;
  std::string_view lower;
};

template <class Enum, size_t N>
using EnumNames = std::array<EnumName<Enum>, N>;

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text`, lowercased in ASCII only (no Unicode case folding, no
// trimming), equals `lower`.
constexpr bool equals_ascii_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

template <class Enum, size_t N>
constexpr bool valid_names(const EnumNames<Enum, N>& names) {
  for (size_t i = 0; i < N; ++i) {
    if (static_cast<size_t>(names[i].value) != i) return false;
    if (!equals_ascii_lower(names[i].text, names[i].lower)) return false;
  }
  return N > 0;
}

// The exact text of `value`. A value outside the enumeration (only a corrupted
// one) reads as the first row.
template <class Enum, size_t N>
constexpr std::string_view text_of(const EnumNames<Enum, N>& names, Enum value) {
  const auto i = static_cast<size_t>(value);
  return names[i < N ? i : 0].text;
}

template <class Enum, size_t N>
constexpr std::string_view lower_text_of(const EnumNames<Enum, N>& names, Enum value) {
  const auto i = static_cast<size_t>(value);
  return names[i < N ? i : 0].lower;
}

// The enumerator whose exact text is `text`, letter case included.
template <class Enum, size_t N>
constexpr std::optional<Enum> parse_text(const EnumNames<Enum, N>& names, std::string_view text) {
  for (const EnumName<Enum>& row : names) {
    if (row.text == text) return row.value;
  }
  return std::nullopt;
}

// The enumerator named by `text` in any ASCII letter case ("gtc", "GTC", "Gtc").
template <class Enum, size_t N>
constexpr std::optional<Enum> parse_ascii_ci(const EnumNames<Enum, N>& names, std::string_view text) {
  for (const EnumName<Enum>& row : names) {
    if (equals_ascii_lower(text, row.lower)) return row.value;
  }
  return std::nullopt;
}

}  // namespace tessarin

#endif  // TESSARIN_ENUM_NAMES_H_
