// BarPrices and FillPolicy: one period's open/high/low/close of a symbol in
// cents, and the rule that picks the price a period's rebalance fills at.
// Plain values; nothing here allocates or fails.
#ifndef TESSARIN_BACKTEST_BAR_PRICES_H_
#define TESSARIN_BACKTEST_BAR_PRICES_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "enum_names.h"
#include "types.h"

namespace tessarin {

struct BarPrices {
  int64_t open = 0;
  int64_t high = 0;
  int64_t low = 0;
  int64_t close = 0;

  friend bool operator==(const BarPrices&, const BarPrices&) = default;
};

using SymbolBar = std::pair<Symbol, BarPrices>;
// One period of bars; a later entry for a symbol wins where a table is built.
using BarRow = std::vector<SymbolBar>;

enum class FillPolicy {
  SignalBarClose,  // the close of the signal's own bar
  NextBarOpen,     // the open of the next bar (or of the fill schedule's entry)
  NextBarTypical,  // (high + low + close) / 3 of that same bar
};

inline constexpr EnumNames<FillPolicy, 3> kFillPolicyNames{{
    {FillPolicy::SignalBarClose, "SignalBarClose", "signalbarclose"},
    {FillPolicy::NextBarOpen, "NextBarOpen", "nextbaropen"},
    {FillPolicy::NextBarTypical, "NextBarTypical", "nextbartypical"},
}};
static_assert(valid_names(kFillPolicyNames));

// (high + low + close) / 3, truncated toward zero. The sum is taken in 128
// bits, so three prices near the 64-bit limit cannot overflow.
constexpr int64_t typical_price(const BarPrices& bar) {
  const __int128 sum = static_cast<__int128>(bar.high) + bar.low + bar.close;
  return static_cast<int64_t>(sum / 3);  // |sum / 3| <= the largest of the three
}

// The price `policy` reads from `bar`: the close, the open or the typical price.
constexpr int64_t fill_price_of(FillPolicy policy, const BarPrices& bar) {
  switch (policy) {
    case FillPolicy::SignalBarClose: return bar.close;
    case FillPolicy::NextBarOpen: return bar.open;
    case FillPolicy::NextBarTypical: return typical_price(bar);
  }
  return bar.close;
}

}  // namespace tessarin

#endif  // TESSARIN_BACKTEST_BAR_PRICES_H_
