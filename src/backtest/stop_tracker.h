// Protective stops of the weight-schedule backtest: the StopConfig a run is
// given, and the StopTracker it keeps per held symbol (entry, extreme close,
// last close and the recent true ranges) from which a stop level follows.
//
// 1. A tracker belongs to one direction; a position that flips gets a fresh one.
// 2. At most kTrueRangesPerPeriod x atr_period true ranges are kept, enough for
//    the average and bounded whatever the run's length.
// 3. Levels are whole cents, at least 1, rounded half away from zero.
#ifndef TESSARIN_BACKTEST_STOP_TRACKER_H_
#define TESSARIN_BACKTEST_STOP_TRACKER_H_

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "enum_names.h"

namespace tessarin {

struct StopConfig {
  std::optional<double> fixed_stop_pct;     // fraction below (long) / above (short) the entry
  std::optional<double> trailing_stop_pct;  // fraction from the extreme close since entry
  std::optional<double> atr_multiple;       // average true ranges from the extreme close
  uint64_t atr_period = 14;                 // read as 1 when 0

  static constexpr uint64_t kDefaultAtrPeriod = 14;

  bool fixed_on() const;
  bool trailing_on() const;
  bool atr_on() const;
  // Whether any kind is on; without one, a run keeps no trackers at all.
  bool any_on() const { return fixed_on() || trailing_on() || atr_on(); }
  uint64_t effective_atr_period() const { return atr_period < 1 ? 1 : atr_period; }
};

enum class StopReason { kFixed, kTrailing, kAtr };

inline constexpr EnumNames<StopReason, 3> kStopReasonNames{{
    {StopReason::kFixed, "fixed", "fixed"},
    {StopReason::kTrailing, "trailing", "trailing"},
    {StopReason::kAtr, "atr", "atr"},
}};
static_assert(valid_names(kStopReasonNames));

// "fixed", "trailing" or "atr".
constexpr std::string_view stop_reason_text(StopReason reason) { return text_of(kStopReasonNames, reason); }

struct StopLevel {
  int64_t price = 0;
  StopReason reason = StopReason::kFixed;
};

class StopTracker {
 public:
  // Keeping a few periods' worth beyond the average costs little and lets a
  // shorter atr_period be read from the same history.
  static constexpr uint64_t kTrueRangesPerPeriod = 6;

  // A tracker entered at `close`, long when direction > 0, short otherwise.
  StopTracker(int direction, int64_t close);

  int direction() const { return direction_; }

  // Takes the period's close: one more true range, and a new extreme.
  void update(int64_t close, const StopConfig& cfg);

  // The effective level among the kinds `cfg` has on: the highest for a long
  // (a tie goes to the later kind), the lowest for a short (a tie goes to the
  // earlier), in the order fixed, trailing, ATR. Nothing when no kind applies
  // yet (ATR alone before any true range).
  std::optional<StopLevel> level(const StopConfig& cfg) const;

  // Whether `close` crosses `level` against the position.
  bool triggered(int64_t close, int64_t level) const {
    return direction_ > 0 ? close <= level : close >= level;
  }

 private:
  std::deque<int64_t> true_ranges_;
  int64_t entry_ = 0;
  int64_t extreme_ = 0;
  int64_t last_close_ = 0;
  int direction_ = 1;
};

}  // namespace tessarin

#endif  // TESSARIN_BACKTEST_STOP_TRACKER_H_
