/*
 * Builds a TearSheet from a finished backtest result. Trade counts come from decompose_backtest
 * over the holdings and per-symbol returns. The monthly table compounds fixed blocks of returns,
 * and the rolling Sharpe and drawdown episodes come from the return series and the equity curve.
 */
#include "backtest/tear_sheet.h"

#include <algorithm>

#include "backtest/attribution.h"

namespace tessarin {

std::vector<std::vector<double>> monthly_return_matrix(std::span<const double> returns) {
  std::vector<std::vector<double>> rows;
  for (size_t start = 0; start < returns.size(); start += kPeriodsPerMonth) {
    const size_t end = std::min(returns.size(), start + kPeriodsPerMonth);
    // A new row starts before the first month and after every twelfth. For example, 300 returns
    // make 15 months (14 blocks of 21 and one of 6), laid out as a row of 12 and then a row of 3.
    if (rows.empty() || rows.back().size() == kMonthsPerRow) rows.emplace_back();
    rows.back().push_back(compounded(returns.subspan(start, end - start)));
  }
  return rows;
}

TearSheet tear_sheet(const BacktestBridgeResult& result, size_t rolling_window, uint64_t periods_per_year) {
  TearSheet sheet;
  const AttributionResult attribution = decompose_backtest(result.holdings, result.symbol_returns);
  sheet.trade_count = attribution.trades.size();
  sheet.open_trade_count = static_cast<uint64_t>(std::count_if(
      attribution.trades.begin(), attribution.trades.end(), [](const AttributionTrade& t) { return !t.exit_index; }));
  sheet.closed_trade_count = sheet.trade_count - sheet.open_trade_count;
  sheet.monthly_returns = monthly_return_matrix(result.returns);
  sheet.rolling_sharpe = rolling_sharpe(result.returns, rolling_window, periods_per_year);
  std::vector<double> equity(result.equity_curve.begin(), result.equity_curve.end());
  sheet.drawdown_events = drawdown_series(equity);
  return sheet;
}

}  // namespace tessarin
