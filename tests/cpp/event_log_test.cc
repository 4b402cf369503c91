// EventLog: every kind of event reads back exactly as appended, whichever way
// it is stored, and logs compare by their events.
#include "event_log.h"

#include <gtest/gtest.h>

#include <vector>

#include "types.h"

namespace tessarin {
namespace {

// One of each kind, with extreme field values where a compact record could
// lose bits (prices at both ends, ids and quantities at the top).
std::vector<Event> every_kind() {
  return {
      SubmitLimitEvent{Side::Sell, kMinPrice, UINT64_MAX, TimeInForce::FOK},
      SubmitLimitEvent{Side::Buy, kMaxPrice, 0, TimeInForce::IOC},
      SubmitLimitEvent{Side::Buy, -1, 7, TimeInForce::GTC},
      SubmitMarketEvent{Side::Sell, UINT64_MAX},
      CancelEvent{UINT64_MAX},
      ModifyEvent{42, -5, 9},
      SubmitStopMarketEvent{Side::Sell, 100, 3},
      SubmitStopLimitEvent{Side::Buy, 101, 99, 4, TimeInForce::IOC},
      SubmitTrailingStopMarketEvent{Side::Sell, 102, 5, TrailFixed{25}},
      SubmitTrailingStopLimitEvent{Side::Buy, 103, 104, 6, TimeInForce::FOK, TrailPercentage{0.05}},
  };
}

TEST(EventLogTest, ReadsBackEveryKindAsAppended) {
  const std::vector<Event> events = every_kind();
  EventLog log;
  for (const Event& event : events) log.push_back(event);
  ASSERT_EQ(log.size(), events.size());
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(log[i], events[i]) << "event " << i;
  EXPECT_EQ(log.to_vector(), events);
  EXPECT_TRUE(log == events);
}

TEST(EventLogTest, TypedAppendsEqualVariantAppends) {
  EventLog typed;
  typed.push_back(SubmitLimitEvent{Side::Sell, 10, 2, TimeInForce::IOC});
  typed.push_back(SubmitMarketEvent{Side::Buy, 3});
  typed.push_back(CancelEvent{8});
  typed.push_back(ModifyEvent{8, 11, 1});
  EventLog variant;
  for (const Event& event : typed.to_vector()) variant.push_back(event);
  EXPECT_TRUE(typed == variant);
}

TEST(EventLogTest, LogsDifferingInOneFieldOrLengthAreUnequal) {
  const std::vector<Event> events = every_kind();
  EventLog a;
  EventLog b;
  for (const Event& event : events) {
    a.push_back(event);
    b.push_back(event);
  }
  EventLog copy = a;
  EXPECT_TRUE(copy == a);
  b.push_back(CancelEvent{1});
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(a == b.to_vector());

  std::vector<Event> changed = events;
  std::get<ModifyEvent>(changed[5]).new_quantity = 10;  // a rare kind
  EventLog c;
  for (const Event& event : changed) c.push_back(event);
  EXPECT_FALSE(a == c);
  changed = events;
  std::get<SubmitLimitEvent>(changed[2]).time_in_force = TimeInForce::IOC;  // a compact kind
  EventLog d;
  for (const Event& event : changed) d.push_back(event);
  EXPECT_FALSE(a == d);
}

}  // namespace
}  // namespace tessarin
