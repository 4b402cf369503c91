// The limits of the pre-trade risk engine and their validation. A RiskConfig
// that passed `validate` is what a RiskEngine holds; the engine is built only
// from one, so every check can rely on finite, in-range limits.
#ifndef TESSARIN_RISK_CONFIG_H_
#define TESSARIN_RISK_CONFIG_H_

#include <cstdint>
#include <optional>
#include <string>

#include "src/expected.h"

namespace tessarin::risk {

struct RiskConfig {
  double max_position_pct = 0.25;  // largest weight of one position, fraction of equity
  double max_leverage = 1.5;       // largest gross exposure / equity
  double max_drawdown_pct = 0.20;  // validated and kept; no check reads it
  bool allow_short = true;         // whether a sell may leave a position negative
  double max_short_pct = 0.30;     // largest short exposure / equity
  double max_trade_usd = 100000.0;  // order size in dollars above which a warning is drawn
  int64_t max_order_value_cents = 10000000;   // 0 disables the check
  int64_t max_batch_value_cents = 100000000;  // 0 disables the check
  double min_trade_usd = 100.0;    // validated and kept; no check reads it
};

// The message of the first rule `config` breaks, in a fixed rule order (position,
// leverage, drawdown, short, minimum trade, order value, batch value, trade
// size), or nothing when it is valid. NaN breaks every float rule.
std::optional<std::string> validate(const RiskConfig& config);

// The library's only error: an invalid configuration.
struct RiskError {
  std::string message;  // the broken rule's message
  // "invalid RiskConfig: " followed by the message.
  std::string text() const { return "invalid RiskConfig: " + message; }
};

// How a risk error reads to the rest of the program: invalid input, with its text.
inline Error to_error(const RiskError& error) { return Error::invalid_input(error.text()); }

}  // namespace tessarin::risk

#endif  // TESSARIN_RISK_CONFIG_H_
