// EventLog: the exchange's record of every request made, in order. It owns the
// stored events. Nearly every request is a limit order, a market order or a
// cancel, so those are stored as 24-byte records (a full Event takes 72), in
// chunks that growth never copies; the rare kinds (modify and the stop
// submissions) keep their full Event in a side list the record points into.
//
// Reads give Event values, identical to what was appended.
#ifndef TESSARIN_EVENT_LOG_H_
#define TESSARIN_EVENT_LOG_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "chunked_vector.h"
#include "event.h"
#include "side.h"
#include "tif.h"

namespace tessarin {

class EventLog {
 public:
  class const_iterator;
  using value_type = Event;
  using size_type = size_t;
  using iterator = const_iterator;

  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  // Events the allocated storage holds before it grows.
  size_t capacity() const { return records_.capacity(); }

  // REQUIRES: i < size().
  Event operator[](size_t i) const { return decode(records_[i]); }

  void push_back(const Event& event) { records_.push_back(encode(event)); }
  // The common kinds skip the variant.
  void push_back(const SubmitLimitEvent& e) { records_.push_back(limit_record(e)); }
  void push_back(const SubmitMarketEvent& e) { records_.push_back(market_record(e)); }
  void push_back(const CancelEvent& e) { records_.push_back(cancel_record(e)); }
  template <class E>
  void push_back(const E& e) {
    push_back(Event(e));
  }

  const_iterator begin() const;
  const_iterator end() const;

  // A contiguous copy; also implicitly, for code written against the vector
  // the log once was (`const std::vector<Event>& log = ex.events();`).
  std::vector<Event> to_vector() const;
  operator std::vector<Event>() const { return to_vector(); }

  friend bool operator==(const EventLog& a, const EventLog& b);
  friend bool operator==(const EventLog& a, const std::vector<Event>& b);

 private:
  enum class Kind : uint8_t { Limit, Market, Cancel, Rare };

  // Limit: price and quantity. Market: quantity. Cancel: order id. Rare: the
  // index of the full event in rare_.
  struct Record {
    uint64_t first = 0;
    uint64_t second = 0;
    Kind kind = Kind::Rare;
    Side side = Side::Buy;
    TimeInForce time_in_force = TimeInForce::GTC;
  };
  static_assert(sizeof(Record) == 24, "a stored request should stay a third of an Event");

  static Record limit_record(const SubmitLimitEvent& e) {
    return {std::bit_cast<uint64_t>(e.price), e.quantity, Kind::Limit, e.side, e.time_in_force};
  }
  static Record market_record(const SubmitMarketEvent& e) {
    return {e.quantity, 0, Kind::Market, e.side, TimeInForce::GTC};
  }
  static Record cancel_record(const CancelEvent& e) { return {e.order_id, 0, Kind::Cancel, Side::Buy, TimeInForce::GTC}; }

  Record encode(const Event& event);
  Event decode(const Record& record) const;

  ChunkedVector<Record> records_;
  std::vector<Event> rare_;
};

// Yields Event values, decoded on the fly; an input iterator, as it hands out
// values rather than references.
class EventLog::const_iterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = Event;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = Event;

  const_iterator() = default;
  const_iterator(const EventLog* log, ChunkedVector<Record>::const_iterator at) : log_(log), at_(at) {}

  Event operator*() const { return log_->decode(*at_); }
  const_iterator& operator++() {
    ++at_;
    return *this;
  }
  const_iterator operator++(int) {
    const_iterator old = *this;
    ++at_;
    return old;
  }
  friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }

 private:
  const EventLog* log_ = nullptr;
  ChunkedVector<Record>::const_iterator at_;
};

inline EventLog::const_iterator EventLog::begin() const { return const_iterator(this, records_.begin()); }
inline EventLog::const_iterator EventLog::end() const { return const_iterator(this, records_.end()); }

}  // namespace tessarin

#endif  // TESSARIN_EVENT_LOG_H_
