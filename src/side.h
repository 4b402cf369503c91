// The side of an order: Buy rests on the bid side and takes from the asks, Sell
// the reverse.
#ifndef TESSARIN_SIDE_H_
#define TESSARIN_SIDE_H_

#include <cstdint>
#include <string_view>

#include "enum_names.h"

namespace tessarin {

enum class Side : uint8_t { Buy, Sell };

constexpr Side opposite(Side side) { return side == Side::Buy ? Side::Sell : Side::Buy; }

inline constexpr EnumNames<Side, 2> kSideNames{{{Side::Buy, "Buy", "buy"}, {Side::Sell, "Sell", "sell"}}};
static_assert(valid_names(kSideNames));

// "Buy" / "Sell".
constexpr std::string_view side_name(Side side) { return text_of(kSideNames, side); }

}  // namespace tessarin

#endif  // TESSARIN_SIDE_H_
