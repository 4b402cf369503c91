/*
 * Checks the Monte Carlo inputs in a fixed order and returns the first failure as an invalid-input
 * error that quotes the offending value.
 */
#include "scenarios/validation.h"

#include <cmath>

#include "format.h"

namespace tessarin::scenarios {

Expected<void> validate_mc_inputs(int64_t n_paths, double current_price, double horizon, double annual_vol) {
  // Written as a negated conjunction, so a NaN or infinite price fails just as zero and negatives
  // do.
  if (!(std::isfinite(current_price) && current_price > 0.0)) {
    return Error::invalid_input("current_price must be positive and finite, got " + format_shortest(current_price));
  }
  if (n_paths < 0) return Error::invalid_input("n_paths must be >= 0, got " + std::to_string(n_paths));
  if (!(std::isfinite(horizon) && horizon > 0.0)) {
    return Error::invalid_input("horizon must be positive and finite, got " + format_shortest(horizon));
  }
  if (!(std::isfinite(annual_vol) && annual_vol >= 0.0)) {
    return Error::invalid_input("annual_vol must be non-negative and finite, got " + format_shortest(annual_vol));
  }
  return {};
}

}  // namespace tessarin::scenarios
