// Turning what a broker sends (number texts, float dollars) into floats and
// integer cents. Texts that are not numbers become 0 with a warning; dollars
// that cannot become cents are errors.
#ifndef TESSARIN_BROKER_PARSE_H_
#define TESSARIN_BROKER_PARSE_H_

#include <cstdint>
#include <string_view>

#include "broker/src/error.h"
#include "broker/src/log.h"

namespace tessarin::broker {

// The whole text as a decimal float (optional sign, digits with optional
// fraction and exponent, or the words for infinity and NaN; no surrounding
// spaces). Anything else logs a warning under `label` and gives 0.
double parse_f64_or_zero(const Log& log, std::string_view label, std::string_view text);

// dollars x 100 rounded to the nearest cent, halves away from zero, computed on
// the float product (1.005 gives 100: the product is just below 100.5).
// NonFinite for NaN and infinities, OutOfRange beyond the signed 64-bit range.
Result<int64_t> to_cents(std::string_view label, double dollars);

// The text in double quotes with quotes, backslashes and control bytes escaped.
std::string quoted(std::string_view text);

}  // namespace tessarin::broker

#endif  // TESSARIN_BROKER_PARSE_H_
