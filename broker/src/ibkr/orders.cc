#include "broker/src/ibkr/orders.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <variant>

#include "src/format.h"

namespace tessarin::broker::ibkr {
namespace {

double dollars(int64_t cents) { return static_cast<double>(cents) / 100; }

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

bool mentions_any(const std::string& lowered, std::initializer_list<const char*> phrases) {
  return std::any_of(phrases.begin(), phrases.end(),
                     [&](const char* p) { return lowered.find(p) != std::string::npos; });
}

// Wall-clock time in UTC, to the microsecond: "2025-04-25T15:23:54.123456Z".
std::string utc_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(micros));
  return buf;
}

std::string price_part(const BrokerOrderType& type) {
  struct Visitor {
    std::string operator()(const MarketOrder&) const { return "MKT"; }
    // concat, not "$" + text: g++ 12 misreads that insert as an overlapping copy (-Wrestrict).
    std::string operator()(const LimitOrder& o) const {
      return concat({"$", format_fixed(dollars(o.limit_price_cents), 2)});
    }
    std::string operator()(const StopOrder& o) const {
      return concat({"STP $", format_fixed(dollars(o.stop_price_cents), 2)});
    }
    std::string operator()(const StopLimitOrder& o) const {
      return concat({"STP $", format_fixed(dollars(o.stop_price_cents), 2), " LMT $",
                     format_fixed(dollars(o.limit_price_cents), 2)});
    }
  };
  return std::visit(Visitor{}, type);
}

}  // namespace

tws::OrderRequest encode_order(const BrokerOrder& order) {
  tws::OrderRequest r;
  r.action = order.side == BrokerSide::Buy ? "BUY" : "SELL";
  r.total_quantity = static_cast<double>(order.quantity);
  struct Visitor {
    tws::OrderRequest& r;
    void operator()(const MarketOrder&) const { r.order_type = "MKT"; }
    void operator()(const LimitOrder& o) const {
      r.order_type = "LMT";
      r.limit_price = dollars(o.limit_price_cents);
    }
    void operator()(const StopOrder& o) const {
      r.order_type = "STP";
      r.aux_price = dollars(o.stop_price_cents);
    }
    void operator()(const StopLimitOrder& o) const {
      r.order_type = "STP LMT";
      r.limit_price = dollars(o.limit_price_cents);
      r.aux_price = dollars(o.stop_price_cents);
    }
  };
  std::visit(Visitor{r}, order.order_type);
  if (order.client_order_id) r.order_ref = order.client_order_id->text();
  return r;
}

Result<OrderId> submit_order(const IbkrClient& client, const BrokerOrder& order) {
  const tws::StockContract contract{std::string(order.symbol.text())};
  const tws::OrderRequest request = encode_order(order);
  const auto id = client.connection().next_valid_id();
  if (!id.ok()) return BrokerError::order("failed to get order id: " + id.error());
  if (*id < 0 || static_cast<uint64_t>(*id) > kMaxTwsOrderId) {
    return BrokerError::order("failed to get order id: TWS sent id " + std::to_string(*id));
  }
  const auto order_id = static_cast<int32_t>(*id);
  client.log().write(LogLevel::Info, kOrdersTarget, [&] {
    return "Submitting: " + std::string(side_text(order.side)) + " " + std::to_string(order.quantity) + " " +
           std::string(order.symbol.text()) + " @ " + price_part(order.order_type) +
           " (id=" + std::to_string(order_id) + ")";
  });
  const auto placed = client.connection().place_order(order_id, contract, request);
  if (!placed.ok()) {
    return BrokerError::order("failed to place order " + std::to_string(order_id) + ": " + placed.error());
  }
  client.cache_order(order_id, order.symbol, order.quantity, side_text(order.side));
  return OrderId{static_cast<uint64_t>(order_id)};
}

Status cancel_order(const IbkrClient& client, OrderId id) {
  if (id.value() > kMaxTwsOrderId) {
    return BrokerError::order("order id " + std::to_string(id.value()) +
                              " is outside the TWS order id range 0..2147483647");
  }
  const auto order_id = static_cast<int32_t>(id.value());
  const Log& log = client.log();
  log.write(LogLevel::Info, kOrdersTarget,
            [&] { return concat({"AUDIT: Cancel attempt for order ", std::to_string(order_id), " at ", utc_now()}); });
  auto sent = client.connection().cancel_order(order_id, "");
  if (!sent.ok()) {
    log.write(LogLevel::Warn, kOrdersTarget,
              [&] { return "Failed to cancel order " + std::to_string(order_id) + ": " + sent.error(); });
    if (mentions_any(lower(sent.error()), {"already filled", "order completed", "no such order"})) {
      log.write(LogLevel::Info, kOrdersTarget, [&] {
        return "AUDIT: Cancel moot for order " + std::to_string(order_id) + " (already completed)";
      });
      return {};
    }
    return BrokerError::order("failed to cancel order " + std::to_string(order_id) + ": " + sent.error());
  }
  tws::Subscription& stream = *sent;
  for (;;) {
    tws::Subscription::Next next = stream.next();
    if (std::holds_alternative<tws::Subscription::End>(next)) break;
    if (const auto* f = std::get_if<tws::Subscription::Failure>(&next)) return BrokerError::connection(f->error);
    const tws::Item& item = std::get<tws::Item>(next);
    if (const auto* status = std::get_if<tws::OrderStatusItem>(&item)) {
      log.write(LogLevel::Debug, kOrdersTarget,
                [&] { return "Cancel status for " + std::to_string(order_id) + ": " + status->status; });
      if (status->status == "Filled" || status->status == "Cancelled") {
        log.write(LogLevel::Info, kOrdersTarget, [&] {
          return "AUDIT: Cancel confirmed for order " + std::to_string(order_id) + " (status: " + status->status +
                 ")";
        });
        return {};
      }
    } else if (const auto* notice = std::get_if<tws::Notice>(&item)) {
      log.write(LogLevel::Debug, kOrdersTarget,
                [&] { return "Cancel notice for " + std::to_string(order_id) + ": " + notice->message; });
      if (mentions_any(lower(notice->message), {"cannot cancel", "already filled", "order completed", "no such order"})) {
        log.write(LogLevel::Info, kOrdersTarget, [&] {
          return "AUDIT: Cancel rejected for order " + std::to_string(order_id) + " - reason: " + notice->message;
        });
        return BrokerError::cancel_rejected(order_id, notice->message);
      }
    }
  }
  log.write(LogLevel::Info, kOrdersTarget,
            [&] { return "AUDIT: Cancel request sent for order " + std::to_string(order_id); });
  return {};
}

}  // namespace tessarin::broker::ibkr
