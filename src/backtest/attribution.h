// Return attribution of a weight-schedule backtest: per-symbol contributions
// (a period's weight times its return), their running sums, and the holding
// periods (trades) read from the weight schedule. A pure function.
#ifndef TESSARIN_BACKTEST_ATTRIBUTION_H_
#define TESSARIN_BACKTEST_ATTRIBUTION_H_

#include <cstddef>
#include <optional>
#include <vector>

#include "backtest/weight_backtest.h"
#include "types.h"

namespace tessarin {

// One holding period: from the first period with a non-zero weight to the
// first period back at zero (absent while still open at the end).
struct AttributionTrade {
  Symbol symbol;
  size_t entry_index = 0;
  std::optional<size_t> exit_index;
  double entry_weight = 0;
  double exit_weight = 0;  // the last weight held

  friend bool operator==(const AttributionTrade&, const AttributionTrade&) = default;
};

struct AttributionResult {
  std::vector<WeightRow> contributions;             // per period, sorted by symbol
  std::vector<WeightRow> cumulative_contributions;  // per period, sorted by symbol
  std::vector<AttributionTrade> trades;             // by entry index, then symbol
};

// Schedules of different lengths give the empty result. A weight or return
// that is absent or not finite counts as 0. A change between two non-zero
// weights, sign included, neither opens nor closes a trade.
AttributionResult decompose_backtest(const WeightSchedule& weight_schedule, const WeightSchedule& return_schedule);

}  // namespace tessarin

#endif  // TESSARIN_BACKTEST_ATTRIBUTION_H_
