/*
 * Checks a RiskConfig field by field in a fixed order and returns the message of the first broken
 * rule, or nothing. RiskEngine::create builds an engine only when this returns nothing, so the
 * checks can assume finite limits in range.
 */
#include "risk/src/config.h"

#include <cmath>

#include "src/format.h"

namespace tessarin::risk {
namespace {

// The two overloads print each value in its field's type: doubles in shortest form, cents as
// integers.
std::string rule(const char* text, double value) { return text + format_shortest(value); }
std::string rule(const char* text, int64_t value) { return text + std::to_string(value); }

// Comparisons are written so that NaN fails them.
bool in_unit_interval_open_low(double v) { return std::isfinite(v) && v > 0 && v <= 1; }
bool in_unit_interval(double v) { return std::isfinite(v) && v >= 0 && v <= 1; }
// std::isfinite also rejects +infinity, which v >= low alone would accept.
bool finite_at_least(double v, double low) { return std::isfinite(v) && v >= low; }

}  // namespace

std::optional<std::string> validate(const RiskConfig& c) {
  // The lower end is open here, while max_drawdown_pct accepts 0.
  if (!in_unit_interval_open_low(c.max_position_pct)) {
    return rule("max_position_pct must be in (0, 1], got ", c.max_position_pct);
  }
  if (!finite_at_least(c.max_leverage, 1.0)) {
    return rule("max_leverage must be >= 1.0 and finite, got ", c.max_leverage);
  }
  if (!in_unit_interval(c.max_drawdown_pct)) {
    return rule("max_drawdown_pct must be in [0, 1], got ", c.max_drawdown_pct);
  }
  if (!finite_at_least(c.max_short_pct, 0.0)) {
    return rule("max_short_pct must be >= 0 and finite, got ", c.max_short_pct);
  }
  if (!finite_at_least(c.min_trade_usd, 0.0)) {
    return rule("min_trade_usd must be >= 0 and finite, got ", c.min_trade_usd);
  }
  // Zero passes for both cents limits because 0 switches their checks off.
  if (c.max_order_value_cents < 0) {
    return rule("max_order_value_cents must be >= 0, got ", c.max_order_value_cents);
  }
  if (c.max_batch_value_cents < 0) {
    return rule("max_batch_value_cents must be >= 0, got ", c.max_batch_value_cents);
  }
  if (!finite_at_least(c.max_trade_usd, 0.0)) {
    return rule("max_trade_usd must be >= 0 and finite, got ", c.max_trade_usd);
  }
  return std::nullopt;
}

}  // namespace tessarin::risk
