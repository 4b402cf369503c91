/*
 * Renders the placeholders of a template that TextTemplate has already checked. fill_template
 * walks the text, turns doubled braces into single ones, and hands each placeholder's spec to the
 * next TemplateValue in order. That value's append_to then writes it according to its kind and the
 * spec. Placeholder count and spec form are checked when the TextTemplate is built, and
 * fill_template relies on that check when it indexes values and searches for closing braces.
 */
#include "text_template.h"

#include <cstdio>

#include "format.h"

namespace tessarin {
namespace {

// `text` in double quotes: backslash and quote escaped, \t \r \n by name and
// other control characters as \u{hex}; everything else as is.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char ch : text) {
    // Unsigned, so bytes from 0x80 up are not below 0x20 and pass through unchanged, which keeps
    // UTF-8 text intact.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escape[12];
          std::snprintf(escape, sizeof escape, "\\u{%x}", c);
          out += escape;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

}  // namespace

void TemplateValue::append_to(std::string& out, std::string_view spec) const {
  // spec is the text between the braces, so {:?} arrives as ":?", {:.2} as ":.2" and {} as empty.
  const bool debug = spec == ":?";
  // An absent optional prints None under every spec, with no Some wrapper.
  if (kind_ == Kind::kNone) {
    out += "None";
    return;
  }
  if (optional_ && debug) out += "Some(";
  switch (kind_) {
    case Kind::kSigned: out += std::to_string(signed_); break;
    case Kind::kUnsigned: out += std::to_string(unsigned_); break;
    case Kind::kBool: out += bool_ ? "true" : "false"; break;
    case Kind::kText:
      if (debug) {
        append_quoted(out, text_);
      } else {
        out += text_;
      }
      break;
    case Kind::kDouble:
      // The ":.N" form was checked at build time to end in a digit, so spec[2] - '0' is 0 to 9;
      // {:.2} gives two decimals.
      if (spec.size() == 3 && spec[1] == '.') {
        out += format_fixed(double_, spec[2] - '0');
      } else {
        out += debug ? format_debug(double_) : format_shortest(double_);
      }
      break;
    case Kind::kNone: break;
  }
  if (optional_ && debug) out += ')';
}

std::string fill_template(std::string_view text, std::span<const TemplateValue> values) {
  std::string out;
  // An estimate of 8 bytes per value; longer output just grows the string.
  out.reserve(text.size() + 8 * values.size());
  size_t next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A doubled brace, {{ or }}, emits one brace and skips its partner.
    if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
      out += c;
      ++i;
    } else if (c == '{') {
      const size_t close = text.find('}', i);
      values[next++].append_to(out, text.substr(i + 1, close - i - 1));
      i = close;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tessarin
