// Portfolio benchmark: the cost of one rebalance_simple over 500 symbols with
// every sizing constraint and both caps on, and of compute_metrics over 1M
// returns. Plain executable; fixed seed, so every run does the same work.
//
// Usage: portfolio_bench [symbols] [rebalances] [returns]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "portfolio/metrics.h"
#include "portfolio/portfolio.h"
#include "splitmix64.h"

namespace {

using tessarin::CostModel;
using tessarin::Portfolio;
using tessarin::PricePair;
using tessarin::Symbol;
using tessarin::TargetWeight;
using tessarin::testing_support::SplitMix64;

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::vector<Symbol> symbols_of(size_t n) {
  std::vector<Symbol> out;
  for (size_t i = 0; i < n; ++i) out.push_back(Symbol::from_text("S" + std::to_string(i)));
  return out;
}

// Random weights summing to 0.95, so every symbol is a target and cash remains.
std::vector<TargetWeight> random_targets(const std::vector<Symbol>& symbols, SplitMix64& rng) {
  std::vector<double> raw(symbols.size());
  double total = 0;
  for (double& w : raw) total += (w = 0.5 + rng.uniform());
  std::vector<TargetWeight> out;
  for (size_t i = 0; i < symbols.size(); ++i) out.emplace_back(symbols[i], 0.95 * raw[i] / total);
  return out;
}

// The constrained portfolio of the benchmark: fractional step, both order-value
// limits, a band, and caps that admit most (not all) of the plan.
Portfolio constrained_portfolio() {
  Portfolio p(100'000'000'000, CostModel{1.0, 2.0, 100});
  p.quantity_step = 1'000;
  p.min_order_value = 1'000;
  p.max_order_value = 50'000'000;
  p.no_trade_band_bps = 1.0;
  p.max_trades_per_rebalance = 400;
  p.max_rebalance_notional = 20'000'000'000;
  return p;
}

void bench_rebalance(size_t n, int rounds) {
  SplitMix64 rng(11);
  const std::vector<Symbol> symbols = symbols_of(n);
  std::vector<std::vector<TargetWeight>> targets = {random_targets(symbols, rng), random_targets(symbols, rng)};
  std::vector<PricePair> prices;
  for (const Symbol& s : symbols) prices.emplace_back(s, 1'000 + static_cast<int64_t>(rng.below(100'000)));
  Portfolio p = constrained_portfolio();
  p.rebalance_simple(targets[1], prices);  // start from a full book of positions
  double best = 1e9;
  uint64_t orders = 0;
  for (int r = 0; r < rounds; ++r) {
    const double start = thread_seconds();
    p.rebalance_simple(targets[r % 2], prices);  // alternating: every round trades
    best = std::min(best, thread_seconds() - start);
    orders += p.last_rebalance_order_count();
  }
  std::printf("rebalance_simple  %zu symbols, all constraints: %.1f us per rebalance (best of %d), %.0f orders each\n",
              n, best * 1e6, rounds, static_cast<double>(orders) / rounds);
}

void bench_metrics(size_t n, int rounds) {
  SplitMix64 rng(12);
  std::vector<double> returns(n);
  for (double& r : returns) r = (rng.uniform() - 0.495) * 0.04;
  double best = 1e9;
  double sink = 0;
  for (int r = 0; r < rounds; ++r) {
    const double start = thread_seconds();
    sink += tessarin::compute_metrics(returns, 252.0, 0.0)->sharpe;
    best = std::min(best, thread_seconds() - start);
  }
  std::printf("compute_metrics   %zu returns: %.2f ms (best of %d) [%g]\n", n, best * 1e3, rounds, sink);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t symbols = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
  const size_t returns = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1'000'000;
  bench_rebalance(symbols, rounds);
  bench_metrics(returns, 9);
  return 0;
}
