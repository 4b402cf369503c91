// Fuzz target for the ITCH reader: any byte string, read as a feed file, is a
// run of (symbol, event) records that either ends or stops with a message;
// never a crash, never a read past the frames given. The file is an in-memory
// one opened by path, so the reader runs exactly as on a real feed.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "itch.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The in-memory file, made once for the whole run.
int feed_fd() {
  static const int fd = memfd_create("itch-feed", MFD_CLOEXEC);
  check(fd >= 0);
  return fd;
}

void write_feed(const uint8_t* data, size_t size) {
  const int fd = feed_fd();
  check(ftruncate(fd, 0) == 0);
  for (size_t at = 0; at < size;) {
    const ssize_t n = pwrite(fd, data + at, size - at, static_cast<off_t>(at));
    check(n > 0);
    at += static_cast<size_t>(n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  write_feed(data, size);
  const std::string path = "/proc/self/fd/" + std::to_string(feed_fd());
  auto opened = tessarin::ItchParser::open(path);
  check(opened.ok());
  tessarin::ItchParser& parser = **opened;
  tessarin::ItchRecord record;
  uint64_t records = 0;
  tessarin::ItchStep step;
  while ((step = parser.next(record)) == tessarin::ItchStep::kRecord) {
    check(record.symbol.size() <= 4 * 8);  // 8 bytes, each at most a 3-byte U+FFFD
    ++records;
  }
  check((step == tessarin::ItchStep::kError) == !parser.error().message().empty());
  // The end, like an error, stays: a parser is not read again past it.
  check(parser.next(record) == step);
  // The whole-file import sees the same feed the same way, and keeps no
  // records of a feed that fails.
  const auto imported = tessarin::import_itch(path);
  check(imported.ok() == (step != tessarin::ItchStep::kError));
  if (imported.ok()) check(imported->size() == records);
  if (!imported.ok()) check(imported.error() == parser.error());
  return 0;
}
