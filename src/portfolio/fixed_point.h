// Fixed-point money of the portfolio: quantities are integer micro-shares
// (1 share = 1'000'000 units, so fractions down to 0.000001 share exist) and
// money is integer cents. A quantity times a price is a 128-bit product scaled
// back by one million; nothing here can overflow, results saturate at the
// signed 64-bit limits.
#ifndef TESSARIN_PORTFOLIO_FIXED_POINT_H_
#define TESSARIN_PORTFOLIO_FIXED_POINT_H_

#include <cstdint>

#include "saturating.h"

namespace tessarin {

inline constexpr int64_t kMicrosPerShare = 1'000'000;

// |v| as an unsigned value, where |min| is taken as max: money magnitudes
// saturate like every other money value.
constexpr uint64_t magnitude(int64_t v) { return static_cast<uint64_t>(sat_abs(v)); }

// A signed 128-bit product of micro-shares and cents, scaled to cents:
// truncated toward zero, clamped.
constexpr int64_t scale_from_micros(__int128 product) { return saturate_i64(product / kMicrosPerShare); }

// Unsigned notional of `quantity` micro-shares at `price` cents: floor of the
// magnitudes' product over one million, at most kI64Max. Never negative.
constexpr int64_t notional_cents(int64_t quantity, int64_t price) {
  const unsigned __int128 product = static_cast<unsigned __int128>(magnitude(quantity)) * magnitude(price);
  const unsigned __int128 cents = product / kMicrosPerShare;
  return cents > static_cast<unsigned __int128>(kI64Max) ? kI64Max : static_cast<int64_t>(cents);
}

// Signed value of `quantity` micro-shares at `price` cents, truncated toward zero.
constexpr int64_t value_cents(int64_t quantity, int64_t price) {
  return scale_from_micros(static_cast<__int128>(quantity) * price);
}

// cents * 1'000'000 / quantity: the average price of a cost basis.
// REQUIRES: quantity != 0.
constexpr int64_t price_of_cost(int64_t cost_cents, int64_t quantity) {
  return saturate_i64(static_cast<__int128>(cost_cents) * kMicrosPerShare / quantity);
}

// The largest multiple of `step` micro-shares whose value at `price` is at most
// `cents`: floor(cents * 1'000'000 / price) rounded down to the step, clamped.
// REQUIRES: price != 0 and step >= 1.
constexpr int64_t affordable_micros(uint64_t cents, uint64_t price, int64_t step) {
  unsigned __int128 micros = static_cast<unsigned __int128>(cents) * kMicrosPerShare / price;
  micros -= micros % static_cast<uint64_t>(step);
  return micros > static_cast<unsigned __int128>(kI64Max) ? kI64Max : static_cast<int64_t>(micros);
}

}  // namespace tessarin

#endif  // TESSARIN_PORTFOLIO_FIXED_POINT_H_
