// The standard-normal sampler of the Monte Carlo valuation: Marsaglia's polar
// method over a ChaCha20 stream, with every operation written out in a fixed
// order.
//
// Each attempt reads two uniforms u = 2U - 1 and v = 2V - 1 (U, V from
// next_unit(), so u and v are exact multiples of 2^-52 in [-1, 1)), and is
// rejected while s = u² + v² is 0 or at least 1. An accepted pair gives
// f = sqrt(-2 ln(s) / s) and the two normals u f, then v f, returned in that
// order (the second is kept for the next call).
//
// Determinism: the uniforms, the products, the division and sqrt are exact or
// correctly rounded IEEE operations, identical everywhere. ln comes from the C
// library, whose last bit may differ between implementations (glibc's log is
// correctly rounded in practice); the same library always gives the same
// stream. No std::normal_distribution, whose algorithm differs between
// standard libraries.
#ifndef TESSARIN_SCENARIOS_NORMAL_H_
#define TESSARIN_SCENARIOS_NORMAL_H_

#include "scenarios/chacha20.h"

namespace tessarin::scenarios {

class StandardNormal {
 public:
  double operator()(ChaCha20Rng& rng);

 private:
  double spare_ = 0.0;
  bool has_spare_ = false;
};

// Draws of N(mean, sd) formed as mean + sd × standard normal.
class NormalDraws {
 public:
  NormalDraws(double mean, double sd) : mean_(mean), sd_(sd) {}
  double operator()(ChaCha20Rng& rng, StandardNormal& z) { return mean_ + sd_ * z(rng); }

 private:
  double mean_;
  double sd_;
};

}  // namespace tessarin::scenarios

#endif  // TESSARIN_SCENARIOS_NORMAL_H_
