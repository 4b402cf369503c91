// Fuzz target for the TWS frame decoder: any byte stream, cut into chunks at
// positions drawn from the input itself, is either a run of messages or stops
// with an error that stays; never a crash, never a read past the bytes given.
// Cutting the stream differently must not change what is decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "broker/src/ibkr/tws/frame.h"
#include "broker/src/ibkr/tws/messages.h"

namespace {

using tessarin::broker::tws::DecodeStep;
using tessarin::broker::tws::FrameDecoder;

void check(bool condition) {
  if (!condition) std::abort();
}

struct Decoded {
  std::vector<std::vector<std::string>> messages;
  std::string error;
};

// Feeds `bytes` in chunks of the given sizes (cycled), decoding as it goes.
Decoded decode(std::string_view bytes, std::string_view chunk_sizes) {
  FrameDecoder decoder;
  Decoded out;
  std::vector<std::string> fields;
  size_t i = 0;
  for (size_t at = 0; at < bytes.size();) {
    const size_t chunk = chunk_sizes.empty() ? bytes.size() : 1 + static_cast<uint8_t>(chunk_sizes[i++ % chunk_sizes.size()]);
    decoder.feed(bytes.substr(at, chunk));
    at += chunk;
    DecodeStep step;
    while ((step = decoder.next(fields, out.error)) == DecodeStep::kMessage) {
      check(!fields.empty());
      out.messages.push_back(fields);
      // The field parsers see every decoded field, as the reader does.
      for (const std::string& f : fields) {
        (void)tessarin::broker::tws::parse_int(f);
        (void)tessarin::broker::tws::parse_double(f);
      }
    }
    if (step == DecodeStep::kError) {
      check(!out.error.empty());
      check(decoder.next(fields, out.error) == DecodeStep::kError);
      return out;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte chooses how many of the following bytes describe chunking.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t plan = input.empty() ? 0 : std::min<size_t>(static_cast<uint8_t>(input[0]) % 8, input.size() - 1);
  const std::string_view chunks = input.substr(input.empty() ? 0 : 1, plan);
  const std::string_view stream = input.substr(input.empty() ? 0 : 1 + plan);

  const Decoded whole = decode(stream, {});
  const Decoded cut = decode(stream, chunks);
  check(whole.messages == cut.messages);
  check(whole.error == cut.error);
  return 0;
}
