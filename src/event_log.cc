/*
 * Converts between Events and compact records. encode packs a limit, market or cancel event into a
 * Record, and appends any other kind to rare_ behind a record that holds its index. decode
 * reverses this, and iteration, to_vector and equality all read through decode.
 */
#include "event_log.h"

#include <algorithm>

namespace tessarin {

EventLog::Record EventLog::encode(const Event& event) {
  if (const auto* e = std::get_if<SubmitLimitEvent>(&event)) return limit_record(*e);
  if (const auto* e = std::get_if<SubmitMarketEvent>(&event)) return market_record(*e);
  if (const auto* e = std::get_if<CancelEvent>(&event)) return cancel_record(*e);
  // The returned index is the slot just filled. Its side and time in force are placeholders that
  // decode ignores for Rare records.
  rare_.push_back(event);
  return {rare_.size() - 1, 0, Kind::Rare, Side::Buy, TimeInForce::GTC};
}

Event EventLog::decode(const Record& record) const {
  switch (record.kind) {
    case Kind::Limit:
      // bit_cast restores the exact Price bits that limit_record stored in first.
      return SubmitLimitEvent{record.side, std::bit_cast<Price>(record.first), record.second, record.time_in_force};
    case Kind::Market:
      return SubmitMarketEvent{record.side, record.first};
    case Kind::Cancel:
      return CancelEvent{record.first};
    case Kind::Rare:
      break;
  }
  return rare_[record.first];
}

std::vector<Event> EventLog::to_vector() const {
  std::vector<Event> events;
  events.reserve(size());
  for (const Event& event : *this) events.push_back(event);
  return events;
}

bool operator==(const EventLog& a, const EventLog& b) {
  // Sizes are compared first because three-argument std::equal reads b only as far as a's length.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const EventLog& a, const std::vector<Event>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace tessarin
