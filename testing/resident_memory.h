// The process's resident memory, for the benchmarks' bytes-per-item figures:
// read from /proc/self/statm (Linux), 0 where that cannot be read.
#ifndef TESSARIN_TESTING_RESIDENT_MEMORY_H_
#define TESSARIN_TESTING_RESIDENT_MEMORY_H_

#include <unistd.h>

#include <cstdio>

namespace tessarin::testing_support {

inline long resident_kib() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace tessarin::testing_support

#endif  // TESSARIN_TESTING_RESIDENT_MEMORY_H_
