// The tear sheet of a finished weight-schedule backtest: monthly returns (a
// month is a block of kPeriodsPerMonth periods, twelve to a row), a rolling
// Sharpe series, trade counts from the attribution and the drawdown episodes
// of the equity curve. Pure functions.
#ifndef TESSARIN_BACKTEST_TEAR_SHEET_H_
#define TESSARIN_BACKTEST_TEAR_SHEET_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "backtest/weight_backtest.h"
#include "portfolio/metrics.h"

namespace tessarin {

// Trading days in a month and months in a row of the monthly table.
inline constexpr size_t kPeriodsPerMonth = 21;
inline constexpr size_t kMonthsPerRow = 12;

struct TearSheet {
  std::vector<std::vector<double>> monthly_returns;
  std::vector<double> rolling_sharpe;
  std::vector<DrawdownEvent> drawdown_events;
  uint64_t trade_count = 0;
  uint64_t open_trade_count = 0;
  uint64_t closed_trade_count = 0;
};

// Compounded return of each block of 21 returns (the last may be shorter),
// twelve months to a row (the last row may be shorter). No rows when empty.
std::vector<std::vector<double>> monthly_return_matrix(std::span<const double> returns);

// Reads the result's returns, equity_curve, holdings and symbol_returns.
TearSheet tear_sheet(const BacktestBridgeResult& result, size_t rolling_window, uint64_t periods_per_year);

}  // namespace tessarin

#endif  // TESSARIN_BACKTEST_TEAR_SHEET_H_
