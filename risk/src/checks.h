// The pre-trade risk engine: checks one order, or a batch of orders that
// rebalances an account, against the limits of a validated RiskConfig and
// returns a report. It never rejects or changes an order: callers decide what a
// FAIL means.
//
// Invariants:
//   1. A RiskEngine only exists with a configuration that passed `validate`.
//   2. The checks are pure functions of their inputs and the configuration, and
//      never fail: degenerate inputs (zero or negative equity, zero limits) have
//      defined results.
//   3. Every cents and share computation saturates at the signed 64-bit limits;
//      results inside that range are exact.
#ifndef TESSARIN_RISK_CHECKS_H_
#define TESSARIN_RISK_CHECKS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "broker/src/types.h"
#include "risk/src/config.h"
#include "src/enum_names.h"
#include "src/types.h"

namespace tessarin::risk {

enum class RiskStatus : uint8_t { Pass, Warn, Fail };

inline constexpr EnumNames<RiskStatus, 3> kRiskStatusNames{{
    {RiskStatus::Pass, "PASS", "pass"},
    {RiskStatus::Warn, "WARN", "warn"},
    {RiskStatus::Fail, "FAIL", "fail"},
}};
static_assert(valid_names(kRiskStatusNames));

// "PASS", "WARN", "FAIL".
constexpr std::string_view status_text(RiskStatus status) { return text_of(kRiskStatusNames, status); }

// One line of a report: a fixed check name, its status and a detail line.
struct RiskCheck {
  std::string name;
  RiskStatus status = RiskStatus::Pass;
  std::string detail;
};

// The lines of one call, in the order the checks ran.
using RiskReport = std::vector<RiskCheck>;

struct OrderLine {
  Symbol symbol;
  broker::BrokerSide side = broker::BrokerSide::Buy;
  uint64_t quantity = 0;  // shares
  int64_t price_cents = 0;
};

struct HeldPosition {
  Symbol symbol;
  int64_t quantity = 0;  // shares, negative when short
};

struct TargetWeight {
  Symbol symbol;
  double weight = 0;  // fraction of equity, negative when short
};

class RiskEngine {
 public:
  // An engine holding `config`, or the RiskError of its first broken rule.
  static Expected<RiskEngine, RiskError> create(const RiskConfig& config);

  const RiskConfig& config() const { return config_; }

  // "Max order value", "Max position", "Order size" and, for a sell that leaves
  // the position negative while shorting is disallowed, "Short selling".
  // Only `account.equity_cents` is read; the first position of the order's
  // symbol counts.
  RiskReport check_order(const OrderLine& order, const broker::Account& account,
                         std::span<const HeldPosition> positions) const;

  // "Max position" (targets), "Leverage", a short line, one line per order over
  // the value limit, "Max batch value" when the total is over its limit, one
  // line per order over the trade-size cap, "Order count", "Weight allocation".
  RiskReport check_batch(std::span<const OrderLine> orders, const broker::Account& account,
                         std::span<const HeldPosition> positions,
                         std::span<const TargetWeight> targets) const;

 private:
  explicit RiskEngine(const RiskConfig& config) : config_(config) {}

  // max_trade_usd in cents, truncated toward zero and saturated.
  int64_t trade_cap_cents() const;

  RiskConfig config_;
};

}  // namespace tessarin::risk

#endif  // TESSARIN_RISK_CHECKS_H_
