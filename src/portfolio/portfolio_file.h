// The portfolio file: a Portfolio's account, positions (ascending symbol
// order), cost model, return history and sizing constraints as one JSON object
// with two-space indentation. Rebalance statistics and cash-clip counters are
// not stored. Files without the constraint keys load with their defaults.
#ifndef TESSARIN_PORTFOLIO_PORTFOLIO_FILE_H_
#define TESSARIN_PORTFOLIO_PORTFOLIO_FILE_H_

#include <optional>
#include <string>
#include <string_view>

#include "portfolio/portfolio.h"

namespace tessarin {

// A loaded portfolio, or the failure's text.
struct PortfolioLoad {
  std::optional<Portfolio> portfolio;
  std::string error;
};

// The file text of `portfolio` (no trailing newline).
std::string portfolio_to_json(const Portfolio& portfolio);

// Parses a file text. Content errors are the reader's message with the line and
// column where it stopped; nothing is partially loaded.
PortfolioLoad portfolio_from_json(std::string_view text);

// Writes the file atomically (see atomic_file.h); the error text on failure.
std::optional<std::string> save_portfolio(const Portfolio& portfolio, const std::string& path);

// Reads and parses the file at `path`.
PortfolioLoad load_portfolio(const std::string& path);

}  // namespace tessarin

#endif  // TESSARIN_PORTFOLIO_PORTFOLIO_FILE_H_
