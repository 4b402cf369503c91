// The Monte Carlo stock valuation with the native random source: the inputs of
// one run, the run itself, and the fresh seeds used when a caller gives none.
//
// 1. One ChaCha20 stream per call, seeded from the 64-bit seed; the same inputs
//    and seed give the same prices bit for bit.
// 2. Draw order: the simple model draws one z per path; the advanced model
//    draws growth, margin, multiple, macro, bear for one path, then the next
//    path. A draw of N(mean, sd) is mean + sd × standard normal.
// 3. Runs entirely on the calling thread: the draws come from one stream, in order.
#ifndef TESSARIN_SCENARIOS_VALUATION_H_
#define TESSARIN_SCENARIOS_VALUATION_H_

#include <cstdint>
#include <optional>
#include <string>

#include "expected.h"
#include "scenarios/monte_carlo_result.h"
#include "scenarios/validation.h"

namespace tessarin::scenarios {

struct Driver {
  double mean;
  double sd;
};

struct McInputs {
  std::string ticker;
  bool advanced = true;
  int64_t n_paths = 0;
  uint64_t seed = 0;
  Driver growth{};
  Driver margin{};
  Driver multiple{};
  Driver macro{};
  double bear_skew_factor = 0.0;  // the bear penalty is N(0, bear_skew_factor)
  double current_price = 0.0;
  double horizon = 0.0;
  double expected_annual_return = 0.0;
  double annual_vol = 0.0;
  double hurdle_rate = 0.0;
  std::optional<double> bull_price;
  std::optional<double> bear_price;
};

// Validates, simulates n_paths prices and summarises them. Fails with the
// validation error, or, in the advanced model, with the invalid-input error
// "<driver> normal: standard deviation must be finite, got <sd>" for the first
// driver (gp, marg, mult, macro, bear) whose standard deviation is NaN or infinite.
Expected<MonteCarloResult> monte_carlo_stock_valuation(const McInputs& in);

// A seed from a per-thread generator seeded by the operating system. A child
// made by fork() reseeds on its first call instead of repeating its parent's seeds.
uint64_t nondeterministic_mc_seed();

}  // namespace tessarin::scenarios

#endif  // TESSARIN_SCENARIOS_VALUATION_H_
