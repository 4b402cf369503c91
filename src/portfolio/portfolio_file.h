// The portfolio file: a Portfolio's account, positions (ascending symbol
// order), cost model, return history and sizing constraints as one JSON object
// with two-space indentation. Rebalance statistics and cash-clip counters are
// not stored. Files without the constraint keys load with their defaults.
#ifndef TESSARIN_PORTFOLIO_PORTFOLIO_FILE_H_
#define TESSARIN_PORTFOLIO_PORTFOLIO_FILE_H_

#include <string>
#include <string_view>

#include "expected.h"
#include "portfolio/portfolio.h"

namespace tessarin {

// The file text of `portfolio` (no trailing newline).
std::string portfolio_to_json(const Portfolio& portfolio);

// Parses a file text. Content errors are I/O errors holding the reader's message
// with the line and column where it stopped; nothing is partially loaded.
Expected<Portfolio> portfolio_from_json(std::string_view text);

// Writes the file atomically (see atomic_file.h).
Expected<void> save_portfolio(const Portfolio& portfolio, const std::string& path);

// Reads and parses the file at `path`. Every failure is an I/O error.
Expected<Portfolio> load_portfolio(const std::string& path);

}  // namespace tessarin

#endif  // TESSARIN_PORTFOLIO_PORTFOLIO_FILE_H_
