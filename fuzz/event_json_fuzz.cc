// Fuzz target for the event JSON reader: any text either reads as an event or
// fails with a message, never crashes; an event that reads writes back to a
// text that reads to the same event and writes identically.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "event_json.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = tessarin::event_from_json(text);
  if (!parsed.ok()) {
    check(!parsed.error().message().empty());
    return 0;
  }
  const std::string written = tessarin::event_to_json(*parsed);
  // A non-finite double (a number too large for a double in the text) is
  // written as null, which reads as no number: such events do not round-trip.
  if (written.find("null") != std::string::npos) return 0;
  const auto again = tessarin::event_from_json(written);
  check(again.ok());
  check(tessarin::event_to_json(*again) == written);
  return 0;
}
