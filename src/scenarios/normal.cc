#include "scenarios/normal.h"

#include <cmath>

namespace tessarin::scenarios {

double StandardNormal::operator()(ChaCha20Rng& rng) {
  if (has_spare_) {
    has_spare_ = false;
    return spare_;
  }
  for (;;) {
    const double u = rng.next_unit() * 2.0 - 1.0;
    const double v = rng.next_unit() * 2.0 - 1.0;
    const double s = u * u + v * v;
    if (s >= 1.0 || s == 0.0) continue;
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    spare_ = v * f;
    has_spare_ = true;
    return u * f;
  }
}

}  // namespace tessarin::scenarios
