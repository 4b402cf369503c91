// Fuzz target for the portfolio file reader: any byte string either loads or
// fails with a message, never crashes or overflows; a file that loads writes
// back to a text that loads to the same portfolio and writes identically.
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Isrc \
//     fuzz/portfolio_json.cc src/portfolio/{portfolio_reader,portfolio_file,atomic_file,portfolio,position,cost_model}.cc \
//     src/{format,types,invariant}.cc -o build/fuzz-portfolio/portfolio_json
//   build/fuzz-portfolio/portfolio_json CORPUS_DIR fuzz/corpus/portfolio_json -max_len=4096
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "portfolio/portfolio_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto loaded = tessarin::portfolio_from_json(text);
  if (!loaded.ok()) {
    if (loaded.error().message().empty()) std::abort();  // every failure carries its text
    return 0;
  }
  const std::string written = tessarin::portfolio_to_json(*loaded);
  const auto again = tessarin::portfolio_from_json(written);
  // Non-finite numbers cannot be read, so every loaded file writes back loadably.
  if (!again.ok() || !(*again == *loaded)) std::abort();
  if (tessarin::portfolio_to_json(*again) != written) std::abort();
  return 0;
}
