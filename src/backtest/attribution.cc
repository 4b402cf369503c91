/*
 * Walks both schedules period by period, keeping the previous weights, the still-open trades and a
 * running sum per symbol. Each period takes the union of symbols from the previous weights, the
 * current weights and the returns. It records weight times return and opens or closes trades where
 * a weight moves between zero and non-zero. Trades still open after the last period get no exit
 * index, and then all trades are sorted by entry index and symbol.
 */
#include "backtest/attribution.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

namespace tessarin {
namespace {

using Table = std::unordered_map<Symbol, double>;

// A symbol listed twice in a row keeps its later value.
Table table_of(const WeightRow& row) {
  Table t;
  t.reserve(row.size());
  for (const auto& [symbol, v] : row) t.insert_or_assign(symbol, v);
  return t;
}

// Absent, NaN and infinite entries all read as 0, so a non-finite weight closes an open trade.
double finite_or_zero(const Table& t, const Symbol& s) {
  const auto it = t.find(s);
  return it != t.end() && std::isfinite(it->second) ? it->second : 0.0;
}

struct OpenTrade {
  size_t entry_index;
  double entry_weight;
};

}  // namespace

AttributionResult decompose_backtest(const WeightSchedule& weight_schedule, const WeightSchedule& return_schedule) {
  AttributionResult out;
  if (weight_schedule.size() != return_schedule.size()) return out;
  Table previous;
  std::map<Symbol, OpenTrade> open;
  std::unordered_map<Symbol, double> cumulative;
  for (size_t j = 0; j < weight_schedule.size(); ++j) {
    Table current = table_of(weight_schedule[j]);
    const Table returns = table_of(return_schedule[j]);
    // std::set orders the union, which keeps every output row sorted by symbol.
    std::set<Symbol> symbols;
    for (const auto& [s, v] : previous) symbols.insert(s);
    for (const auto& [s, v] : current) symbols.insert(s);
    for (const auto& [s, v] : returns) symbols.insert(s);
    WeightRow& contributions = out.contributions.emplace_back();
    WeightRow& running = out.cumulative_contributions.emplace_back();
    for (const Symbol& s : symbols) {
      const double w = finite_or_zero(current, s);
      const double p = finite_or_zero(previous, s);
      const double r = finite_or_zero(returns, s);
      // Entering from zero; a re-entry after a close starts a new trade.
      if (w != 0 && p == 0) open.insert_or_assign(s, OpenTrade{j, w});
      if (w == 0 && p != 0) {
        if (auto it = open.find(s); it != open.end()) {
          // The exit weight is the previous period's weight. For example, weights 0, 0.5, 0.4, 0
          // give a trade from period 1 to period 3 with entry weight 0.5 and exit weight 0.4.
          out.trades.push_back({s, it->second.entry_index, j, it->second.entry_weight, p});
          open.erase(it);
        }
      }
      // The current weight earns the same period's return.
      const double c = w * r;
      // A symbol with a return but no weight on either side gets no row. The period that closes a
      // trade still gets a row, with contribution 0.
      if (w != 0 || p != 0 || c != 0) {
        double& sum = cumulative[s];
        sum += c;
        contributions.emplace_back(s, c);
        running.emplace_back(s, sum);
      }
    }
    previous = std::move(current);
  }
  // These remain open after the last period; std::map visits them in symbol order.
  for (const auto& [s, trade] : open) {
    const auto last = previous.find(s);
    const double exit_weight = last != previous.end() ? last->second : trade.entry_weight;
    out.trades.push_back({s, trade.entry_index, std::nullopt, trade.entry_weight, exit_weight});
  }
  // Stable, so equal keys keep their push order: closed trades in the order they closed, open ones
  // last.
  std::stable_sort(out.trades.begin(), out.trades.end(), [](const AttributionTrade& a, const AttributionTrade& b) {
    return std::tie(a.entry_index, a.symbol) < std::tie(b.entry_index, b.symbol);
  });
  return out;
}

}  // namespace tessarin
