#include "broker/src/ibkr/client.h"

#include <variant>

#include "broker/src/parse.h"
#include "src/format.h"
#include "src/saturating.h"

namespace tessarin::broker::ibkr {
namespace {

constexpr int kBidTick = 1;
constexpr int kAskTick = 2;
constexpr int kLastTick = 4;

// The failure that ended a stream: a lost connection or a time-out.
BrokerError stream_failure(const tws::Subscription::Failure& f) { return BrokerError::connection(f.error); }

struct SummaryValues {
  double net_liquidation = 0;
  double cash = 0;
  double buying_power = 0;
};

}  // namespace

tws::Outcome<std::unique_ptr<IbkrClient>> IbkrClient::connect(const std::string& host, uint16_t port,
                                                             int32_t client_id, std::shared_ptr<const Log> log) {
  auto opened = tws::Connection::open(host, port, client_id, log);
  if (!opened.ok()) return Unexpected(std::move(opened).error());
  return std::unique_ptr<IbkrClient>(new IbkrClient(std::move(*opened), std::move(log)));
}

Result<Account> IbkrClient::account_summary() const {
  auto requested = connection_->account_summary("All", "NetLiquidation,TotalCashValue,BuyingPower");
  if (!requested.ok()) return BrokerError::connection("failed to request account summary: " + requested.error());
  tws::Subscription& stream = *requested;
  SummaryValues v;
  for (;;) {
    tws::Subscription::Next next = stream.next();
    if (std::holds_alternative<tws::Subscription::End>(next)) break;
    if (const auto* f = std::get_if<tws::Subscription::Failure>(&next)) return stream_failure(*f);
    const auto* item = std::get_if<tws::AccountValue>(&std::get<tws::Item>(next));
    if (item == nullptr) continue;
    log_->write(LogLevel::Debug, kClientTarget,
                [&] { return "Account: " + item->tag + "=" + item->value + " " + item->currency; });
    if (item->tag == "NetLiquidation") {
      v.net_liquidation = parse_f64_or_zero(*log_, "ibkr account.NetLiquidation", item->value);
    } else if (item->tag == "TotalCashValue") {
      v.cash = parse_f64_or_zero(*log_, "ibkr account.TotalCashValue", item->value);
    } else if (item->tag == "BuyingPower") {
      v.buying_power = parse_f64_or_zero(*log_, "ibkr account.BuyingPower", item->value);
    }
  }
  const auto equity = to_cents("ibkr NetLiquidation", v.net_liquidation);
  if (!equity.ok()) return equity.error();
  const auto cash = to_cents("ibkr TotalCashValue", v.cash);
  if (!cash.ok()) return cash.error();
  const auto buying_power = to_cents("ibkr BuyingPower", v.buying_power);
  if (!buying_power.ok()) return buying_power.error();
  const auto gross = to_cents("ibkr gross_position_value", v.net_liquidation - v.cash);
  if (!gross.ok()) return gross.error();
  log_->write(LogLevel::Debug, kClientTarget, [&] {
    return "Account: equity=$" + format_fixed(v.net_liquidation, 2) + ", cash=$" + format_fixed(v.cash, 2) +
           ", buying_power=$" + format_fixed(v.buying_power, 2);
  });
  return Account{equity.value(), buying_power.value(), cash.value(), gross.value()};
}

Result<std::vector<Position>> IbkrClient::positions() const {
  auto requested = connection_->positions();
  if (!requested.ok()) return BrokerError::connection("failed to request positions: " + requested.error());
  tws::Subscription& stream = *requested;
  std::vector<Position> out;
  for (;;) {
    tws::Subscription::Next next = stream.next();
    if (std::holds_alternative<tws::Subscription::End>(next)) break;
    if (const auto* f = std::get_if<tws::Subscription::Failure>(&next)) return stream_failure(*f);
    const auto* item = std::get_if<tws::PositionItem>(&std::get<tws::Item>(next));
    if (item == nullptr) continue;
    const auto symbol = Symbol::try_new(item->symbol);
    if (!symbol) {
      log_->write(LogLevel::Warn, kClientTarget, [&] { return "Skipping symbol '" + item->symbol + "' (> 8 bytes)"; });
      continue;
    }
    const int64_t quantity = saturating_trunc(item->position);
    const auto cost = to_cents("ibkr position.average_cost", item->average_cost);
    if (!cost.ok()) return cost.error();
    log_->write(LogLevel::Debug, kClientTarget, [&] {
      return "Position: " + item->symbol + " qty=" + std::to_string(quantity) +
             " avg_cost=" + format_fixed(item->average_cost, 2);
    });
    out.push_back({*symbol, quantity, cost.value(), sat_mul(sat_abs(quantity), cost.value()), 0});
  }
  log_->write(LogLevel::Debug, kClientTarget, [&] { return "Fetched " + std::to_string(out.size()) + " positions"; });
  return out;
}

Result<Quote> IbkrClient::quote(const Symbol& symbol) const {
  auto requested = connection_->market_data({std::string(symbol.text())}, "", true, false);
  if (!requested.ok()) return BrokerError::connection("market data request failed: " + requested.error());
  tws::Subscription& stream = *requested;
  std::optional<double> bid, ask, last;
  for (;;) {
    tws::Subscription::Next next = stream.next();
    if (std::holds_alternative<tws::Subscription::End>(next)) break;
    if (const auto* f = std::get_if<tws::Subscription::Failure>(&next)) return stream_failure(*f);
    const auto* tick = std::get_if<tws::TickPrice>(&std::get<tws::Item>(next));
    if (tick == nullptr) continue;
    if (tick->tick_type == kBidTick) bid = tick->price;
    if (tick->tick_type == kAskTick) ask = tick->price;
    if (tick->tick_type == kLastTick) last = tick->price;
  }
  Quote q;
  q.symbol = symbol;
  const std::pair<const std::optional<double>*, std::pair<const char*, int64_t*>> prices[] = {
      {&bid, {"ibkr tick.bid", &q.bid_cents}},
      {&ask, {"ibkr tick.ask", &q.ask_cents}},
      {&last, {"ibkr tick.last", &q.last_cents}},
  };
  for (const auto& [price, target] : prices) {
    if (!*price) continue;
    const auto cents = to_cents(target.first, **price);
    if (!cents.ok()) return cents.error();
    *target.second = cents.value();
  }
  if (q.bid_cents <= 0 && q.ask_cents <= 0 && q.last_cents <= 0) {
    return BrokerError::connection("no valid price received");
  }
  q.timestamp = std::chrono::system_clock::now();
  if (q.bid_cents > 0 && q.ask_cents > 0) {
    std::lock_guard lock(quotes_mu_);
    best_quotes_[symbol] = {q.bid_cents, q.ask_cents};
  }
  return q;
}

std::optional<BestQuote> IbkrClient::best_quote(const Symbol& symbol) const {
  std::lock_guard lock(quotes_mu_);
  const auto it = best_quotes_.find(symbol);
  if (it == best_quotes_.end()) return std::nullopt;
  return it->second;
}

void IbkrClient::cache_order(int32_t order_id, const Symbol& symbol, uint64_t quantity, std::string_view side) const {
  std::lock_guard lock(orders_mu_);
  orders_[order_id] = {symbol, std::string(side), quantity, "Submitted", std::chrono::steady_clock::now()};
}

}  // namespace tessarin::broker::ibkr
