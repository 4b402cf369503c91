// Weight-schedule backtest benchmark: the native run alone (no Python) over
// symbols x periods of a random walk, with costs, target weights changing every
// 21 periods and the rebalance made on those periods only (a fill schedule that
// is empty on the others), as bench/backtest_python_bench.py runs it.
//
// Then sweep_equal_weight: 64 EqualWeight runs over the same closes on one
// thread and on every core (wall time), for the pool's speed-up alone.
//
// Usage: backtest_bench [symbols] [periods] [repetitions]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <chrono>

#include "backtest/weight_backtest.h"
#include "parallel/worker_pool.h"
#include "portfolio/strategy.h"
#include "splitmix64.h"

namespace {

using namespace tessarin;
using testing_support::SplitMix64;

// Rebalance period: target weights are redrawn and fills are priced only when the period index is
// a multiple of this, so periods 0, 21, 42 and so on.
constexpr size_t kRebalanceEvery = 21;

// Measures CPU time of the calling thread only, so time spent descheduled on a busy machine does
// not count against the backtest.
double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Inputs {
  WeightSchedule weights;
  BarSchedule prices;
  BarSchedule fills;
};

// Seed 11 is fixed, so every run and every repetition sees the same walk, weights and fills.
Inputs make_inputs(size_t symbols, size_t periods) {
  SplitMix64 rng(11);
  std::vector<Symbol> names;
  for (size_t i = 0; i < symbols; ++i) names.push_back(Symbol::from_text("S" + std::to_string(i)));
  std::vector<int64_t> price(symbols, 10'000);
  Inputs in;
  WeightRow current;
  for (size_t k = 0; k < periods; ++k) {
    BarRow& row = in.prices.emplace_back();
    BarRow& fill = in.fills.emplace_back();
    for (size_t s = 0; s < symbols; ++s) {
      const int64_t open = price[s];
      // The close moves by below(301) minus 150, floored at 100; from 10000, a draw of 0 gives
      // 9850 and a draw of 300 gives 10150.
      price[s] = std::max<int64_t>(100, open + static_cast<int64_t>(rng.below(301)) - 150);
      row.emplace_back(names[s], BarPrices{open, std::max(open, price[s]) + 10, std::min(open, price[s]) - 10,
                                           price[s]});
      // Fill rows are filled only on rebalance periods, with all four prices at the close; every
      // other period gets an empty row.
      if (k % kRebalanceEvery == 0) fill.emplace_back(names[s], BarPrices{price[s], price[s], price[s], price[s]});
    }
    if (k % kRebalanceEvery == 0) {
      current.clear();
      std::vector<double> raw(symbols);
      double sum = 0;
      // Each uniform draw is stored and summed in one pass, then scaled so the weights sum to
      // 0.98: raws 0.25 and 0.75 give 0.245 and 0.735.
      for (double& r : raw) sum += r = rng.uniform();
      for (size_t s = 0; s < symbols; ++s) current.emplace_back(names[s], 0.98 * raw[s] / sum);
    }
    // A row is pushed every period, so between rebalances the last drawn weights repeat.
    in.weights.push_back(current);
  }
  return in;
}

// Wall time, because the sweep's work runs on pool threads that a per-thread CPU clock would not
// see.
double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

PriceSeries closes_of(const BarSchedule& bars) {
  PriceSeries out;
  for (const BarRow& row : bars) {
    PriceBar& bar = out.emplace_back();
    for (const auto& [symbol, b] : row) bar.emplace_back(symbol, b.close);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t symbols = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
  const size_t periods = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2520;
  const int repetitions = argc > 3 ? std::atoi(argv[3]) : 5;
  const Inputs in = make_inputs(symbols, periods);
  BacktestBridgeOptions options;
  options.quantity_step = 1;
  options.fill_schedule = in.fills;
  // Starts high so the first repetition replaces it; with zero repetitions it is printed
  // unchanged.
  double best = 1e9;
  double total_return = 0;
  for (int r = 0; r < repetitions; ++r) {
    const double start = thread_seconds();
    const BacktestBridgeResult result = backtest_weights_with_options(
        in.weights, in.prices, 10'000'000'000, CostModel{2.0, 1.0, 0}, FillPolicy::NextBarOpen, options, 252.0, 0.0);
    best = std::min(best, thread_seconds() - start);
    // Keeps only the last repetition's figure, or 0 when no metrics are returned.
    total_return = result.metrics ? result.metrics->total_return : 0.0;
  }
  std::printf("backtest_weights_with_options: %zu symbols x %zu periods: %.1f ms (%.2f us per period), "
              "total return %.4f\n",
              symbols, periods, best * 1e3, best * 1e6 / static_cast<double>(periods), total_return);

  constexpr size_t kParams = 64;
  const PriceSeries series = closes_of(in.prices);
  double one = 1e9;
  double all = 1e9;
  for (int r = 0; r < repetitions; ++r) {
    double start = wall_seconds();
    sweep_equal_weight(kParams, series, 10'000'000'000, 252.0, 0.0, 1);
    one = std::min(one, wall_seconds() - start);
    start = wall_seconds();
    // The run whose time the printout labels with default_parallelism() threads, compared against
    // the one-thread run above.
    sweep_equal_weight(kParams, series, 10'000'000'000, 252.0, 0.0, 0);
    all = std::min(all, wall_seconds() - start);
  }
  std::printf("sweep_equal_weight(%zu): 1 thread %.0f ms, %zu threads %.0f ms, speed-up %.2fx\n", kParams,
              one * 1e3, default_parallelism(), all * 1e3, one / all);
  return 0;
}
