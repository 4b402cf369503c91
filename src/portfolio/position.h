// Position: the holding of one symbol inside a Portfolio. It owns four integer
// numbers and nothing else; cash and commissions live in the portfolio.
//
// Invariants after every fill:
//   1. quantity == 0 implies avg_entry_price == 0 and total_cost == 0;
//      realized_pnl survives going flat.
//   2. An open position has total_cost signed like quantity and
//      avg_entry_price == total_cost * 1'000'000 / quantity (truncated), except
//      right after opening from flat or flipping side, where it is exactly the
//      fill price.
#ifndef TESSARIN_PORTFOLIO_POSITION_H_
#define TESSARIN_PORTFOLIO_POSITION_H_

#include <cstdint>

#include "types.h"
#include "units.h"

namespace tessarin {

struct Position {
  Symbol symbol;
  int64_t quantity = 0;         // micro-shares: positive long, negative short
  int64_t avg_entry_price = 0;  // cents per share of the open quantity
  int64_t realized_pnl = 0;     // cents, cumulative
  int64_t total_cost = 0;       // cents, cost basis of the open quantity

  // Applies a fill of `delta` (positive bought, negative sold) at `price` per
  // share: opens, adds to, reduces, closes or flips the position and realizes
  // the profit of any closed part. All arithmetic saturates.
  void apply_fill(MicroShares delta, Cents price);

  // Profit of the open quantity at `price`, in cents; 0 when flat.
  int64_t unrealized_pnl(int64_t price) const;

  friend bool operator==(const Position&, const Position&) = default;
};

}  // namespace tessarin

#endif  // TESSARIN_PORTFOLIO_POSITION_H_
