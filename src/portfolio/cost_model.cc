/*
 * Computes one fill's commission as basis points of the notional's saturated magnitude, rounded by
 * saturating_round and then raised to min_commission.
 */
#include "portfolio/cost_model.h"

#include <algorithm>

#include "portfolio/fixed_point.h"
#include "saturating.h"

namespace tessarin {

namespace {
constexpr double kBasisPoints = 10000.0;
}  // namespace

int64_t CostModel::compute_cost(int64_t notional) const {
  const double size = static_cast<double>(magnitude(notional));
  const int64_t commission = saturating_round(commission_bps * size / kBasisPoints);
  return std::max(commission, min_commission);
}

}  // namespace tessarin
