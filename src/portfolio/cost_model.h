// CostModel: the transaction-cost settings of a portfolio. It turns the
// notional of one fill into a commission; slippage is applied to fill prices by
// the portfolio's fill step, never here. No field is validated: negative or
// non-finite settings flow through the formulas as they are.
#ifndef TESSARIN_PORTFOLIO_COST_MODEL_H_
#define TESSARIN_PORTFOLIO_COST_MODEL_H_

#include <cstdint>

namespace tessarin {

struct CostModel {
  double commission_bps = 0.0;  // basis points of notional
  double slippage_bps = 0.0;    // basis points of the reference price
  int64_t min_commission = 0;   // cents, lower bound of one fill's commission

  // All three settings zero.
  static CostModel zero() { return {}; }

  // The commission of one fill of `notional` cents (either sign): bps of the
  // magnitude rounded half away from zero (NaN gives 0), at least
  // min_commission.
  int64_t compute_cost(int64_t notional) const;

  friend bool operator==(const CostModel&, const CostModel&) = default;
};

}  // namespace tessarin

#endif  // TESSARIN_PORTFOLIO_COST_MODEL_H_
