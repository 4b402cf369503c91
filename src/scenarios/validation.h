// The input checks every Monte Carlo valuation runs before simulating.
#ifndef TESSARIN_SCENARIOS_VALIDATION_H_
#define TESSARIN_SCENARIOS_VALIDATION_H_

#include <cstdint>

#include "expected.h"

namespace tessarin::scenarios {

// The first failing check as an invalid-input error, in this order:
// current_price finite and > 0, n_paths >= 0, horizon finite and > 0,
// annual_vol finite and >= 0. Values are quoted in the message (floats in
// shortest form).
Expected<void> validate_mc_inputs(int64_t n_paths, double current_price, double horizon, double annual_vol);

}  // namespace tessarin::scenarios

#endif  // TESSARIN_SCENARIOS_VALIDATION_H_
