// The reader of the portfolio file: a streaming parse that checks each value
// against the file's layout as it arrives, so every content error names the
// line and column where it was found.
#ifndef TESSARIN_PORTFOLIO_PORTFOLIO_READER_H_
#define TESSARIN_PORTFOLIO_PORTFOLIO_READER_H_

#include <string_view>

#include "portfolio/portfolio_file.h"

namespace tessarin {

// Keys are matched by name in any order; unknown keys are skipped; a repeated
// key fails with "duplicate field `k`", a missing required one with
// "missing field `k`"; symbols longer than 8 bytes fail with "Symbol must be at
// most 8 bytes". Each message ends with " at line L, column C".
Expected<Portfolio> read_portfolio(std::string_view text);

}  // namespace tessarin

#endif  // TESSARIN_PORTFOLIO_PORTFOLIO_READER_H_
