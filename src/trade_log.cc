/*
 * Packs trades into compact records and unpacks them. encode uses the log's current size and first
 * id to decide whether a trade's id and timestamp can be recomputed on reading; decode reverses
 * this for a record and its index. Trades that break the pattern go into full_, and their record
 * points there instead. decode therefore needs the same first_id_ and position that encode saw.
 */
#include "trade_log.h"

#include <algorithm>

namespace tessarin {

TradeLog::Record TradeLog::encode(const Trade& trade) {
  const size_t index = size();
  // The first trade fixes the id base, so a trade at index 0 always passes the id test.
  if (index == 0) first_id_ = trade.id;
  TradeId expected_id = 0;
  Timestamp expected_timestamp = 0;
  // Example: with first_id_ 1, the trade at index 2 must have id 3, and with aggressor 10 its
  // timestamp must be 13.
  const bool fits = !__builtin_add_overflow(first_id_, index, &expected_id) && trade.id == expected_id &&
                    !__builtin_add_overflow(trade.aggressor_order_id, trade.id, &expected_timestamp) &&
                    trade.timestamp == expected_timestamp && trade.aggressor_order_id <= kIdMask &&
                    (trade.aggressor_side == Side::Buy || trade.aggressor_side == Side::Sell);
  if (!fits) {
    full_.push_back(trade);
    // price carries the index into full_, marked by kFull; the other fields are left at 0.
    return {static_cast<Price>(full_.size() - 1), 0, 0, kFull};
  }
  const uint64_t side = trade.aggressor_side == Side::Sell ? kSell : 0;
  return {trade.price, trade.quantity, trade.passive_order_id, trade.aggressor_order_id | side};
}

Trade TradeLog::decode(const Record& record, size_t index) const {
  if ((record.tagged & kFull) != 0) return full_[static_cast<size_t>(record.price)];
  const TradeId id = first_id_ + index;
  const OrderId aggressor = record.tagged & kIdMask;
  return Trade{.id = id,
               .price = record.price,
               .quantity = record.quantity,
               .aggressor_order_id = aggressor,
               .passive_order_id = record.passive_order_id,
               .timestamp = aggressor + id,
               .aggressor_side = (record.tagged & kSell) != 0 ? Side::Sell : Side::Buy};
}

void TradeLog::clear() {
  records_.clear();
  full_.clear();
  // Reset so that the next push sets the base anew.
  first_id_ = 0;
}

std::vector<Trade> TradeLog::to_vector() const {
  std::vector<Trade> trades;
  trades.reserve(size());
  for (const Trade& trade : *this) trades.push_back(trade);
  return trades;
}

bool operator==(const TradeLog& a, const TradeLog& b) {
  // Compares decoded trades, so a log holding a trade as a record equals one holding the same
  // trade in full.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const TradeLog& a, const std::vector<Trade>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace tessarin
