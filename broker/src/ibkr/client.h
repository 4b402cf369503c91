// IbkrClient: one open connection to TWS or IB Gateway, with the reading of
// account summary, positions and market-data snapshots into broker values, and
// the two caches that live and die with the connection.
//
// Thread-safety: each cache has its own mutex, held for one lookup or insert and
// never together with the other.
#ifndef TESSARIN_BROKER_IBKR_CLIENT_H_
#define TESSARIN_BROKER_IBKR_CLIENT_H_

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "broker/src/error.h"
#include "broker/src/ibkr/tws/connection.h"
#include "broker/src/log.h"
#include "broker/src/types.h"

namespace tessarin::broker::ibkr {

struct BestQuote {
  int64_t bid_cents = 0;
  int64_t ask_cents = 0;
};

struct CachedOrder {
  Symbol symbol;
  std::string side;  // "Buy" or "Sell"
  uint64_t quantity = 0;
  std::string status;  // "Submitted" when stored
  std::chrono::steady_clock::time_point submitted_at;
};

class IbkrClient {
 public:
  // Opens the connection (at most tws::kConnectTimeout); the library's error text on failure.
  static tws::Outcome<std::unique_ptr<IbkrClient>> connect(const std::string& host, uint16_t port,
                                                          int32_t client_id, std::shared_ptr<const Log> log);

  // NetLiquidation, TotalCashValue and BuyingPower of group "All"; the last
  // value read of each tag wins. Each request waits at most tws::kRequestTimeout.
  Result<Account> account_summary() const;
  // In the order received; symbols over 8 bytes are skipped with a warning.
  Result<std::vector<Position>> positions() const;
  // A snapshot of bid, ask and last; stores the best quote when both sides are set.
  Result<Quote> quote(const Symbol& symbol) const;

  // The cached best quote of `symbol`, if a quote stored one.
  std::optional<BestQuote> best_quote(const Symbol& symbol) const;
  // Records a placed order under its TWS id, replacing any earlier entry.
  void cache_order(int32_t order_id, const Symbol& symbol, uint64_t quantity, std::string_view side) const;

  tws::Connection& connection() const { return *connection_; }
  const Log& log() const { return *log_; }

 private:
  IbkrClient(std::unique_ptr<tws::Connection> connection, std::shared_ptr<const Log> log)
      : connection_(std::move(connection)), log_(std::move(log)) {}

  std::unique_ptr<tws::Connection> connection_;
  std::shared_ptr<const Log> log_;
  mutable std::mutex quotes_mu_;
  mutable std::map<Symbol, BestQuote> best_quotes_;
  mutable std::mutex orders_mu_;
  mutable std::map<int32_t, CachedOrder> orders_;
};

}  // namespace tessarin::broker::ibkr

#endif  // TESSARIN_BROKER_IBKR_CLIENT_H_
