/*
 * Computes protective stop levels for one held position. Each update takes a period's close,
 * appends its absolute change from the previous close as a true range, and moves the extreme close
 * in the position's favour. level turns the entry, the extreme and the average of recent true
 * ranges into fixed, trailing and ATR candidates and keeps the tightest. An ATR level exists only
 * after at least one update.
 */
#include "backtest/stop_tracker.h"

#include <algorithm>
#include <cmath>

#include "saturating.h"

namespace tessarin {
namespace {

// On only when set, finite and strictly between 0 and 1; 0, 1, negatives and NaN leave the kind
// off.
bool fraction_on(const std::optional<double>& v) { return v && std::isfinite(*v) && *v > 0 && *v < 1; }

// A level in cents: rounded half away from zero, at least 1.
int64_t level_cents(double v) { return std::max<int64_t>(saturating_round(v), 1); }

}  // namespace

bool StopConfig::fixed_on() const { return fraction_on(fixed_stop_pct); }
bool StopConfig::trailing_on() const { return fraction_on(trailing_stop_pct); }
// Unlike the fractions, any positive finite multiple is accepted.
bool StopConfig::atr_on() const { return atr_multiple && std::isfinite(*atr_multiple) && *atr_multiple > 0; }

// The entry close also starts as the extreme and the previous close; a direction of 0 counts as
// short.
StopTracker::StopTracker(int direction, int64_t close)
    : entry_(close), extreme_(close), last_close_(close), direction_(direction > 0 ? 1 : -1) {}

void StopTracker::update(int64_t close, const StopConfig& cfg) {
  // With the default period of 14 this keeps 84 ranges; the 128-bit product saturates for huge
  // periods.
  const uint64_t keep = saturate_u64(static_cast<unsigned __int128>(cfg.effective_atr_period()) *
                                     kTrueRangesPerPeriod);
  // A close-to-close change, so the first update at the entry close adds 0.
  true_ranges_.push_back(sat_abs(sat_sub(close, last_close_)));
  while (true_ranges_.size() > keep) true_ranges_.pop_front();
  extreme_ = direction_ > 0 ? std::max(extreme_, close) : std::min(extreme_, close);
  last_close_ = close;
}

std::optional<StopLevel> StopTracker::level(const StopConfig& cfg) const {
  const double side = direction_ > 0 ? -1.0 : 1.0;  // stops sit below a long, above a short
  std::optional<StopLevel> best;
  auto consider = [&](int64_t price, StopReason reason) {
    // For a long, >= lets a tie go to the later kind; for a short, < keeps the earlier one.
    const bool better = !best || (direction_ > 0 ? price >= best->price : price < best->price);
    if (better) best = StopLevel{price, reason};
  };
  if (cfg.fixed_on()) {
    // For example, a long entered at 10,000 cents with 0.05 gives 9,500; a short gives 10,500.
    consider(level_cents((1.0 + side * *cfg.fixed_stop_pct) * static_cast<double>(entry_)), StopReason::kFixed);
  }
  if (cfg.trailing_on()) {
    consider(level_cents((1.0 + side * *cfg.trailing_stop_pct) * static_cast<double>(extreme_)),
             StopReason::kTrailing);
  }
  if (cfg.atr_on() && !true_ranges_.empty()) {
    // Averages only the newest n ranges: the period, or fewer while history is short.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(true_ranges_.size(), cfg.effective_atr_period()));
    double sum = 0;
    for (size_t i = true_ranges_.size() - n; i < true_ranges_.size(); ++i) sum += static_cast<double>(true_ranges_[i]);
    const double atr = sum / static_cast<double>(n);
    // For example, a long extreme of 12,000, an average range of 150 and a multiple of 2 give
    // 11,700.
    consider(level_cents(static_cast<double>(extreme_) + side * *cfg.atr_multiple * atr), StopReason::kAtr);
  }
  return best;
}

}  // namespace tessarin
