// Strong unit types for money, portfolio quantities and the broker's order ids.
// Each is a 64-bit integer that converts neither to nor from its raw number
// implicitly, so cents never meet micro-shares and a broker's order id never
// stands in for the matching engine's. Construction is explicit, value() gives
// the number back.
//
// Cents and MicroShares saturate like every money value (saturating.h):
//   Cents(max) + Cents(1) == Cents(max)      Cents(min) - Cents(1) == Cents(min)
//   -Cents(min) == Cents(max)
// A product of two units has no unit here; the fixed-point helpers of the
// portfolio compute those on value().
//
// The engine's prices stay plain Price (types.h): its books index by them.
#ifndef TESSARIN_UNITS_H_
#define TESSARIN_UNITS_H_

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "saturating.h"

namespace tessarin {

// A signed 64-bit amount in one unit; `Tag` keeps the units apart.
template <class Tag>
class Amount {
 public:
  constexpr Amount() = default;  // zero
  explicit constexpr Amount(int64_t value) : value_(value) {}

  constexpr int64_t value() const { return value_; }

  friend constexpr auto operator<=>(Amount, Amount) = default;

  friend constexpr Amount operator+(Amount a, Amount b) { return Amount(sat_add(a.value_, b.value_)); }
  friend constexpr Amount operator-(Amount a, Amount b) { return Amount(sat_sub(a.value_, b.value_)); }
  friend constexpr Amount operator-(Amount a) { return Amount(sat_neg(a.value_)); }
  constexpr Amount& operator+=(Amount other) { return *this = *this + other; }
  constexpr Amount& operator-=(Amount other) { return *this = *this - other; }

 private:
  int64_t value_ = 0;
};

// Money: 10050 is 100.50 in the account's currency.
using Cents = Amount<struct CentsTag>;
// Portfolio quantities: 1'000'000 is one share.
using MicroShares = Amount<struct MicroSharesTag>;

// An order number assigned by a broker. It is compared and hashed, never
// computed with.
class BrokerOrderId {
 public:
  constexpr BrokerOrderId() = default;  // 0: no order
  explicit constexpr BrokerOrderId(uint64_t value) : value_(value) {}

  constexpr uint64_t value() const { return value_; }

  friend constexpr auto operator<=>(BrokerOrderId, BrokerOrderId) = default;

 private:
  uint64_t value_ = 0;
};

}  // namespace tessarin

template <class Tag>
struct std::hash<tessarin::Amount<Tag>> {
  size_t operator()(tessarin::Amount<Tag> a) const noexcept { return std::hash<int64_t>{}(a.value()); }
};

template <>
struct std::hash<tessarin::BrokerOrderId> {
  size_t operator()(tessarin::BrokerOrderId id) const noexcept { return std::hash<uint64_t>{}(id.value()); }
};

#endif  // TESSARIN_UNITS_H_
