/*
 * Entry point of the Monte Carlo valuation. It validates the inputs, simulates terminal prices
 * with either the simple GBM model or the five-driver model, and hands them to assemble_result.
 * Each simulation seeds one ChaCha20Rng from in.seed and consumes draws in a fixed order on one
 * thread, so a seed reproduces its prices. nondeterministic_mc_seed draws seeds from a per-thread
 * generator.
 */
#include "scenarios/valuation.h"

#include <unistd.h>

#include <cmath>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "format.h"
#include "scenarios/chacha20.h"
#include "scenarios/normal.h"
#include "scenarios/path_models.h"

namespace tessarin::scenarios {
namespace {

struct NamedDriver {
  std::string_view name;
  Driver driver;
};

Expected<void> check_driver_sds(const McInputs& in) {
  // The bear penalty is checked as a driver of mean 0 and sd bear_skew_factor, matching how
  // simulate_advanced draws it.
  const NamedDriver drivers[] = {
      {"gp normal", in.growth},   {"marg normal", in.margin},           {"mult normal", in.multiple},
      {"macro normal", in.macro}, {"bear normal", {0.0, in.bear_skew_factor}},
  };
  for (const NamedDriver& d : drivers) {
    if (!std::isfinite(d.driver.sd)) {
      return Error::invalid_input(
          concat({d.name, ": standard deviation must be finite, got ", format_shortest(d.driver.sd)}));
    }
  }
  return {};
}

std::vector<double> simulate_simple(const McInputs& in, size_t n) {
  std::vector<double> prices = price_buffer(n);
  ChaCha20Rng rng(in.seed);
  const StandardNormal z;
  const GbmParams params{in.current_price, in.horizon, in.expected_annual_return, in.annual_vol};
  // Each path takes the next normal from one shared stream, so its price depends on every earlier
  // draw; splitting this loop across threads would change the prices.
  for (double& p : prices) p = simple_gbm_price(params, z(rng));
  return prices;
}

std::vector<double> simulate_advanced(const McInputs& in, size_t n) {
  std::vector<double> prices = price_buffer(n);
  ChaCha20Rng rng(in.seed);
  const StandardNormal z;
  NormalDraws growth(in.growth.mean, in.growth.sd);
  NormalDraws margin(in.margin.mean, in.margin.sd);
  NormalDraws multiple(in.multiple.mean, in.multiple.sd);
  NormalDraws macro(in.macro.mean, in.macro.sd);
  NormalDraws bear(0.0, in.bear_skew_factor);
  for (double& p : prices) {
    DriverDraw d{};
    // Each path consumes five normals in this order; reordering these lines changes every price
    // for a given seed.
    d.growth = growth(rng, z);
    d.margin = margin(rng, z);
    d.multiple = multiple(rng, z);
    d.macro = macro(rng, z);
    d.bear = bear(rng, z);
    p = advanced_price(in.current_price, in.horizon, d);
  }
  return prices;
}

}  // namespace

Expected<MonteCarloResult> monte_carlo_stock_valuation(const McInputs& in) {
  if (auto valid = validate_mc_inputs(in.n_paths, in.current_price, in.horizon, in.annual_vol); !valid) {
    return std::move(valid).error();
  }
  if (in.advanced) {
    if (auto valid = check_driver_sds(in); !valid) return std::move(valid).error();
  }
  const size_t n = static_cast<size_t>(in.n_paths);
  std::vector<double> prices;
  // With zero paths no generator is built, and build_summary receives an empty vector and reports
  // its empty-input defaults.
  if (n > 0) prices = in.advanced ? simulate_advanced(in, n) : simulate_simple(in, n);
  return assemble_result(in.ticker, in.advanced ? kAdvancedMethod : kSimpleGbmMethod, std::move(prices),
                         in.n_paths, in.horizon, in.current_price, in.hurdle_rate, in.bull_price, in.bear_price);
}

uint64_t nondeterministic_mc_seed() {
  struct Source {
    pid_t pid = -1;
    std::optional<ChaCha20Rng> rng;
  };
  // The state is per thread, so no locking is needed. The pid check reseeds after a fork, where a
  // child would otherwise repeat its parent's sequence.
  thread_local Source source;
  const pid_t pid = getpid();
  if (source.pid != pid || !source.rng) {
    std::random_device device;
    const uint64_t high = device();
    const uint64_t low = device();
    source.rng.emplace((high << 32) ^ low);
    source.pid = pid;
  }
  return source.rng->next_u64();
}

}  // namespace tessarin::scenarios
