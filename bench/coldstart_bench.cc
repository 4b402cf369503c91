// Cold-start benchmark: the engine's throughput in a fresh process (glibc's
// default heap, every history page faulted in for the first time) against a
// process that already holds freed memory. One configuration per process, so
// one run cannot warm the next; bench/coldstart.sh runs the whole matrix.
//
//   coldstart_bench gen FLOW FILE
//       writes flow A or B to FILE (flow B is built on a scratch book so that
//       its cancels name live orders; that is why it runs in its own process)
//   coldstart_bench run ENGINE FLOW FILE HEAP
//       ENGINE: book | exchange | replay
//       HEAP:   cold   fresh process, default heap
//               warm   freed memory kept (M_MMAP_MAX 0, no trim), one untimed
//                      run first
//               second default heap, one untimed run first
//               fixed  as second, but with the mmap threshold pinned, which
//                      stops glibc from raising it after a large free
//               raised as second, after freeing one 4 MiB block: glibc then
//                      serves blocks below 4 MiB from the heap and keeps up
//                      to 8 MiB of freed memory, as after any earlier work
//                      that freed a large vector
//
// Prints one line of key=value figures: CPU time of the thread, minor faults
// and RSS growth over the timed run, peak RSS, and a digest of the results so
// that two builds can be checked to produce the same outcome.
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "book.h"
#include "event.h"
#include "exchange.h"
#include "resident_memory.h"
#include "splitmix64.h"

namespace tessarin {
namespace {

struct Op {
  enum Kind : uint8_t { kLimit, kCancel } kind;
  Side side;
  Price price;
  uint64_t value;  // quantity of a limit order, id of a cancel
};

class Rng : public ::tessarin::testing_support::SplitMix64 {
 public:
  using ::tessarin::testing_support::SplitMix64::SplitMix64;
  Side side() { return below(2) == 0 ? Side::Buy : Side::Sell; }
  uint64_t quantity() { return 100 + below(901); }
};

// Flow A: 3M limit orders on two overlapping bands (buys 1880-1889, sells
// 1884-1893), quantities 100-1000, no cancels.
std::vector<Op> flow_a() {
  Rng rng(0xC01D5A);
  std::vector<Op> ops;
  ops.reserve(3'000'000);
  while (ops.size() < 3'000'000) {
    const Side side = rng.side();
    const Price low = side == Side::Buy ? 1880 : 1884;
    const Price price = low + static_cast<Price>(rng.below(10));
    ops.push_back({Op::kLimit, side, price, rng.quantity()});
  }
  return ops;
}

// Moves a random still-active id of `live` to its back; false when none is left.
bool pick_live(const OrderBook& book, std::vector<OrderId>& live, Rng& rng) {
  while (!live.empty()) {
    std::swap(live[rng.below(live.size())], live.back());
    if (is_active(book.find_order(live.back())->status)) return true;
    live.pop_back();
  }
  return false;
}

void submit(OrderBook& book, const Op& op, uint64_t& trades);

// Flow B: 2M requests around a mid drifting one tick a quarter of the time:
// 60% passive limits within 20 ticks, 10% marketable (up to 5 ticks through
// the mid), 30% cancels of orders live at that point.
std::vector<Op> flow_b() {
  Rng rng(0xC01D5B);
  OrderBook scratch;
  std::vector<OrderId> live;
  std::vector<Op> ops;
  ops.reserve(2'000'000);
  Price mid = 100'000;
  uint64_t trades = 0;
  while (ops.size() < 2'000'000) {
    if (rng.below(4) == 0) mid += rng.below(2) == 0 ? 1 : -1;
    const uint64_t roll = rng.below(100);
    if (roll < 30) {
      if (!pick_live(scratch, live, rng)) continue;
      ops.push_back({Op::kCancel, Side::Buy, 0, live.back()});
      scratch.cancel_order(live.back());
      live.pop_back();
      continue;
    }
    const Side side = rng.side();
    const Price toward = side == Side::Buy ? 1 : -1;
    const bool marketable = roll < 40;
    const Price offset = marketable ? -static_cast<Price>(rng.below(6)) : 1 + static_cast<Price>(rng.below(20));
    const Op op{Op::kLimit, side, mid - toward * offset, rng.quantity()};
    ops.push_back(op);
    live.push_back(scratch.next_order_id());
    submit(scratch, op, trades);
  }
  return ops;
}

// As the exchange submits a GTC limit: draw id and timestamp, match, rest or store.
void submit(OrderBook& book, const Op& op, uint64_t& trades) {
  Order order = Order::accepted(book.take_order_id(), op.side, op.price, op.value, book.take_timestamp(),
                                TimeInForce::GTC);
  trades += book.match_order_with_policy(order).trades.size();
  if (order.remaining_quantity > 0) {
    book.add_order(order);
  } else {
    order.status = OrderStatus::Filled;
    book.store_order(order);
  }
}

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double wall_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Outcome {
  uint64_t trades = 0;
  uint64_t digest = 0;  // mixes the outcome of every request
  size_t events = 0;
  size_t orders = 0;
};

// Keeps the optimiser from dropping a buffer that is never read.
void escape(void* p) { asm volatile("" : : "g"(p) : "memory"); }

uint64_t mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001B3ull; }

// The timed part of each engine keeps its engine alive until `done` has read
// the counters, so that teardown is not timed.
template <class Done>
void run_book(const std::vector<Op>& ops, Done done) {
  OrderBook book;
  Outcome out;
  for (const Op& op : ops) {
    if (op.kind == Op::kLimit) {
      submit(book, op, out.trades);
    } else {
      const std::optional<Quantity> open = book.cancel_order(op.value);
      out.digest = mix(out.digest, open ? *open : ~uint64_t{0});
    }
  }
  out.orders = book.order_count();
  out.digest = mix(out.digest, book.next_trade_id());
  done(out);
}

template <class Done>
void run_exchange(const std::vector<Op>& ops, Done done) {
  Exchange ex;
  Outcome out;
  for (const Op& op : ops) {
    if (op.kind == Op::kLimit) {
      const SubmitResult r = ex.submit_limit(op.side, op.price, op.value, TimeInForce::GTC);
      out.digest = mix(out.digest, r.filled_quantity);
    } else {
      out.digest = mix(out.digest, ex.cancel(op.value).cancelled_quantity);
    }
  }
  out.trades = ex.trades().size();
  out.events = ex.events().size();
  out.orders = ex.book().order_count();
  done(out);
}

std::vector<Event> as_events(const std::vector<Op>& ops) {
  std::vector<Event> events;
  events.reserve(ops.size());
  for (const Op& op : ops) {
    if (op.kind == Op::kLimit) {
      events.push_back(SubmitLimitEvent{op.side, op.price, op.value, TimeInForce::GTC});
    } else {
      events.push_back(CancelEvent{op.value});
    }
  }
  return events;
}

template <class Done>
void run_replay(const std::vector<Event>& events, Done done) {
  const Exchange ex = Exchange::replay(events);
  Outcome out;
  out.trades = ex.trades().size();
  out.events = ex.events().size();
  out.orders = ex.book().order_count();
  for (size_t i = 0; i < out.trades; i += 997) out.digest = mix(out.digest, ex.trades()[i].quantity);
  done(out);
}

int write_flow(std::string_view flow, const char* path) {
  const std::vector<Op> ops = flow == "A" ? flow_a() : flow_b();
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr || std::fwrite(ops.data(), sizeof(Op), ops.size(), f) != ops.size()) return 1;
  return std::fclose(f) == 0 ? 0 : 1;
}

std::vector<Op> read_flow(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) std::exit(2);
  std::fseek(f, 0, SEEK_END);
  const size_t count = static_cast<size_t>(std::ftell(f)) / sizeof(Op);
  std::fseek(f, 0, SEEK_SET);
  std::vector<Op> ops(count);
  if (std::fread(ops.data(), sizeof(Op), count, f) != count) std::exit(2);
  std::fclose(f);
  return ops;
}

int run(std::string_view engine, std::string_view flow, const char* path, std::string_view heap) {
  if (heap == "warm") {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT32_MAX);
  } else if (heap == "fixed") {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  } else if (heap == "raised") {
    std::vector<char> large(4 << 20, 1);  // mapped by glibc; its free raises the threshold
    escape(large.data());
  }
  const std::vector<Op> ops = read_flow(path);
  const std::vector<Event> events = engine == "replay" ? as_events(ops) : std::vector<Event>{};

  auto once = [&](auto done) {
    if (engine == "book") {
      run_book(ops, done);
    } else if (engine == "exchange") {
      run_exchange(ops, done);
    } else {
      run_replay(events, done);
    }
  };
  if (heap != "cold") once([](const Outcome&) {});

  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const long rss_before = testing_support::resident_kib();
  const double cpu0 = cpu_seconds();
  const double wall0 = wall_seconds();
  once([&](const Outcome& out) {
    const double cpu = cpu_seconds() - cpu0;
    const double wall = wall_seconds() - wall0;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const long rss_growth = testing_support::resident_kib() - rss_before;
    const double n = static_cast<double>(ops.size());
    std::printf(
        "engine=%.*s flow=%.*s heap=%.*s requests=%zu mops_cpu=%.2f mops_wall=%.2f minflt=%ld majflt=%ld "
        "rss_growth_mib=%.1f bytes_per_request=%.1f maxrss_mib=%.1f trades=%llu events=%zu orders=%zu "
        "digest=%016llx\n",
        static_cast<int>(engine.size()), engine.data(), static_cast<int>(flow.size()), flow.data(),
        static_cast<int>(heap.size()), heap.data(), ops.size(), n / cpu * 1e-6, n / wall * 1e-6,
        after.ru_minflt - before.ru_minflt, after.ru_majflt - before.ru_majflt,
        static_cast<double>(rss_growth) / 1024.0, static_cast<double>(rss_growth) * 1024.0 / n,
        static_cast<double>(after.ru_maxrss) / 1024.0, static_cast<unsigned long long>(out.trades),
        out.events, out.orders, static_cast<unsigned long long>(out.digest));
  });
  return 0;
}

}  // namespace
}  // namespace tessarin

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "gen") == 0) return tessarin::write_flow(argv[2], argv[3]);
  if (argc == 6 && std::strcmp(argv[1], "run") == 0) return tessarin::run(argv[2], argv[3], argv[4], argv[5]);
  std::fprintf(stderr, "usage: coldstart_bench gen A|B FILE | run book|exchange|replay A|B FILE cold|warm|second|fixed\n");
  return 2;
}
