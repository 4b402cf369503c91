// TradeLog: the exchange's trade history, in execution order. It owns the
// stored trades and gives them back as Trade values identical to what was
// appended.
//
// A trade the engine makes follows the previous one's id, and its timestamp is
// its aggressor's id plus its own id: every order, killed order and stop draws
// one id and one clock tick, and every trade one trade id and one tick, so when
// the trade with id k of aggressor a is made the clock reads a + k (both
// counters start at 1). Such a trade is stored as a 32-byte record (price,
// quantity, passive id, aggressor id and side); its id and timestamp are
// computed on reading. Any trade that does not fit that pattern (appended by
// hand, or with ids too large for the record) keeps its full 56-byte Trade in a
// side list the record points into, so the log stores whatever it is given.
#ifndef TESSARIN_TRADE_LOG_H_
#define TESSARIN_TRADE_LOG_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "chunked_vector.h"
#include "side.h"
#include "trade.h"
#include "types.h"

namespace tessarin {

class TradeLog {
 public:
  class const_iterator;
  using value_type = Trade;
  using size_type = size_t;
  using iterator = const_iterator;

  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  // Trades kept in full rather than as a record (none for the engine's own).
  size_t full_count() const { return full_.size(); }

  // REQUIRES: i < size().
  Trade operator[](size_t i) const { return decode(records_[i], i); }
  // REQUIRES: !empty().
  Trade back() const { return (*this)[size() - 1]; }

  void push_back(const Trade& trade) { records_.push_back(encode(trade)); }
  void append(std::span<const Trade> trades) {
    for (const Trade& trade : trades) push_back(trade);
  }

  // Empties the history and keeps its chunks for the trades to come.
  void clear();

  const_iterator begin() const;
  const_iterator end() const;

  // A contiguous copy; also implicitly, for code written against the vector
  // the history once was.
  std::vector<Trade> to_vector() const;
  operator std::vector<Trade>() const { return to_vector(); }

  friend bool operator==(const TradeLog& a, const TradeLog& b);
  friend bool operator==(const TradeLog& a, const std::vector<Trade>& b);

 private:
  // `tagged` holds the aggressor id in its low 62 bits, the aggressor side in
  // bit 62 and, in bit 63, that the trade is in full_ at index `price`.
  struct Record {
    Price price = 0;
    Quantity quantity = 0;
    OrderId passive_order_id = 0;
    uint64_t tagged = 0;
  };
  static_assert(sizeof(Record) == 32, "a stored trade should stay well below a Trade's 56 bytes");

  static constexpr uint64_t kFull = uint64_t{1} << 63;
  static constexpr uint64_t kSell = uint64_t{1} << 62;
  static constexpr uint64_t kIdMask = kSell - 1;

  Record encode(const Trade& trade);
  Trade decode(const Record& record, size_t index) const;

  ChunkedVector<Record> records_;
  std::vector<Trade> full_;
  TradeId first_id_ = 0;  // the id of the trade at index 0
};

// Yields Trade values, decoded on the fly; an input iterator, as it hands out
// values rather than references.
class TradeLog::const_iterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = Trade;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = Trade;

  const_iterator() = default;
  const_iterator(const TradeLog* log, ChunkedVector<Record>::const_iterator at, size_t index)
      : log_(log), at_(at), index_(index) {}

  Trade operator*() const { return log_->decode(*at_, index_); }
  const_iterator& operator++() {
    ++at_;
    ++index_;
    return *this;
  }
  const_iterator operator++(int) {
    const_iterator old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

 private:
  const TradeLog* log_ = nullptr;
  ChunkedVector<Record>::const_iterator at_;
  size_t index_ = 0;
};

inline TradeLog::const_iterator TradeLog::begin() const { return const_iterator(this, records_.begin(), 0); }
inline TradeLog::const_iterator TradeLog::end() const { return const_iterator(this, records_.end(), size()); }

}  // namespace tessarin

#endif  // TESSARIN_TRADE_LOG_H_
