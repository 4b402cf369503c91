/*
 * Updates one holding for a signed fill. A fill on the same side extends the cost basis and
 * re-averages. A fill on the opposite side realizes profit on the closed part, then either
 * releases basis, goes flat, or opens the remainder at the fill price.
 */
#include "portfolio/position.h"

#include <algorithm>

#include "portfolio/fixed_point.h"
#include "saturating.h"

namespace tessarin {
namespace {

// Zero is neither sign, so a flat quantity never counts as the same side.
bool same_sign(int64_t a, int64_t b) { return (a > 0 && b > 0) || (a < 0 && b < 0); }

}  // namespace

void Position::apply_fill(MicroShares fill, Cents fill_price) {
  const int64_t delta = fill.value();
  const int64_t price = fill_price.value();
  if (delta == 0) return;
  const int64_t old_quantity = quantity;
  const int64_t new_quantity = sat_add(old_quantity, delta);
  if (old_quantity == 0) {
    quantity = delta;
    avg_entry_price = price;
    total_cost = value_cents(delta, price);
    return;
  }
  if (same_sign(old_quantity, delta)) {
    total_cost = sat_add(total_cost, value_cents(delta, price));
    quantity = new_quantity;
    avg_entry_price = price_of_cost(total_cost, new_quantity);
    return;
  }
  // Closing is capped by the smaller magnitude; for example, long 2,000,000 with a sell of
  // 3,000,000 closes 2,000,000 and flips to short 1,000,000.
  const uint64_t closed = std::min(magnitude(old_quantity), magnitude(delta));
  // Per-share gain is price minus entry for longs and entry minus price for shorts.
  const int64_t gain = old_quantity > 0 ? sat_sub(price, avg_entry_price) : sat_sub(avg_entry_price, price);
  realized_pnl = sat_add(realized_pnl, scale_from_micros(static_cast<__int128>(gain) * closed));
  if (new_quantity == 0) {
    quantity = 0;
    avg_entry_price = 0;
    total_cost = 0;
  } else if (same_sign(new_quantity, old_quantity)) {
    // The basis shrinks toward zero by the closed part at the average entry, so
    // the average itself stays the same up to truncation.
    const int64_t released = scale_from_micros(static_cast<__int128>(avg_entry_price) * closed);
    total_cost = old_quantity > 0 ? sat_sub(total_cost, released) : sat_add(total_cost, released);
    quantity = new_quantity;
    avg_entry_price = price_of_cost(total_cost, new_quantity);
  } else {
    quantity = new_quantity;
    avg_entry_price = price;
    total_cost = value_cents(new_quantity, price);
  }
}

int64_t Position::unrealized_pnl(int64_t price) const {
  if (quantity == 0) return 0;
  // The 128-bit product keeps the price difference times the quantity from overflowing before
  // scaling.
  return scale_from_micros(static_cast<__int128>(sat_sub(price, avg_entry_price)) * quantity);
}

}  // namespace tessarin
