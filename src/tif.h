// Time in force: what happens to the part of an order that does not trade at once.
// GTC rests it, IOC cancels it, FOK refuses the whole order unless it fills fully.
#ifndef TESSARIN_TIF_H_
#define TESSARIN_TIF_H_

#include <cstdint>
#include <string_view>

#include "enum_names.h"

namespace tessarin {

enum class TimeInForce : uint8_t { GTC, IOC, FOK };

inline constexpr EnumNames<TimeInForce, 3> kTimeInForceNames{{
    {TimeInForce::GTC, "GTC", "gtc"},
    {TimeInForce::IOC, "IOC", "ioc"},
    {TimeInForce::FOK, "FOK", "fok"},
}};
static_assert(valid_names(kTimeInForceNames));

// "GTC" / "IOC" / "FOK".
constexpr std::string_view tif_name(TimeInForce tif) { return text_of(kTimeInForceNames, tif); }

}  // namespace tessarin

#endif  // TESSARIN_TIF_H_
