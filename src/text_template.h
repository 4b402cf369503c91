// Text templates: "Metrics(total_return={:.2}%, sharpe={:.2})" filled with
// values, the one way reprs and messages put numbers and names into text.
//   {}     integers in decimal, doubles in shortest round-trip form, bools as
//          true/false, text as it is, an empty optional as None;
//   {:.N}  doubles with exactly N decimals (N from 0 to 9);
//   {:?}   text in double quotes with escapes, doubles always with a decimal
//          point, optionals as Some(...) or None.
// `{{` and `}}` stand for braces. The template is checked at compile time:
// a malformed placeholder, or a count that differs from the values given,
// does not build.
#ifndef TESSARIN_TEXT_TEMPLATE_H_
#define TESSARIN_TEXT_TEMPLATE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace tessarin {

// One value for a template, as written by its placeholder.
class TemplateValue {
 public:
  enum class Kind { kSigned, kUnsigned, kDouble, kBool, kText, kNone };

  TemplateValue(int64_t v) : kind_(Kind::kSigned), signed_(v) {}
  TemplateValue(int32_t v) : TemplateValue(static_cast<int64_t>(v)) {}
  TemplateValue(uint64_t v) : kind_(Kind::kUnsigned), unsigned_(v) {}
  TemplateValue(uint32_t v) : TemplateValue(static_cast<uint64_t>(v)) {}
  TemplateValue(double v) : kind_(Kind::kDouble), double_(v) {}
  TemplateValue(bool v) : kind_(Kind::kBool), bool_(v) {}
  TemplateValue(std::string_view v) : kind_(Kind::kText), text_(v) {}
  TemplateValue(const std::string& v) : TemplateValue(std::string_view(v)) {}
  TemplateValue(const char* v) : TemplateValue(std::string_view(v)) {}
  template <class T>
  TemplateValue(const std::optional<T>& v) : TemplateValue(v ? TemplateValue(*v) : TemplateValue()) {
    optional_ = true;
  }

  // Appends the value as placeholder `spec` ("", ".N" or "?") writes it.
  void append_to(std::string& out, std::string_view spec) const;

 private:
  TemplateValue() : kind_(Kind::kNone) {}

  Kind kind_;
  bool optional_ = false;
  union {
    int64_t signed_;
    uint64_t unsigned_;
    double double_;
    bool bool_;
  };
  std::string_view text_;
};

namespace detail {

// The placeholder count of a template, or -1 when it is malformed.
constexpr int count_placeholders(std::string_view t) {
  int count = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '}') {
      if (i + 1 < t.size() && t[i + 1] == '}') {
        ++i;
        continue;
      }
      return -1;
    }
    if (t[i] != '{') continue;
    if (i + 1 < t.size() && t[i + 1] == '{') {
      ++i;
      continue;
    }
    const size_t close = t.find('}', i);
    if (close == std::string_view::npos) return -1;
    const std::string_view spec = t.substr(i + 1, close - i - 1);
    const bool fixed = spec.size() == 3 && spec[0] == ':' && spec[1] == '.' && spec[2] >= '0' && spec[2] <= '9';
    if (!spec.empty() && spec != ":?" && !fixed) return -1;
    ++count;
    i = close;
  }
  return count;
}

}  // namespace detail

template <class... A>
class TextTemplate {
 public:
  template <class S>
    requires std::is_convertible_v<const S&, std::string_view>
  consteval TextTemplate(const S& text) : text_(text) {
    if (detail::count_placeholders(text_) != static_cast<int>(sizeof...(A))) {
      throw "the template's placeholders and the values given differ";  // not a constant: a build error
    }
  }
  constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

std::string fill_template(std::string_view text, std::span<const TemplateValue> values);

template <class... A>
std::string format_template(TextTemplate<std::type_identity_t<A>...> text, const A&... values) {
  if constexpr (sizeof...(A) == 0) {
    return fill_template(text.text(), {});
  } else {
    const TemplateValue list[] = {TemplateValue(values)...};
    return fill_template(text.text(), list);
  }
}

}  // namespace tessarin

#endif  // TESSARIN_TEXT_TEMPLATE_H_
