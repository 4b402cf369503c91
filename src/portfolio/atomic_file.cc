#include "portfolio/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tessarin {
namespace {

// Temporary names already taken (by another writer) are skipped up to this many times.
constexpr int kTemporaryNameAttempts = 100;
// New files get the usual permissions less the process umask, like any plain write.
constexpr mode_t kNewFileMode = 0666;
constexpr size_t kReadChunk = size_t{1} << 16;

// The system's text alone, as the file's users see it (not the errno subclass).
Error os_error(int error_number) { return Error::io(std::strerror(error_number)); }

// A path can never hold a NUL byte; the system calls would read a shorter one.
bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Retries interrupted and short writes.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Creates a new temporary file in `directory`; -1 with errno set on failure.
int create_temporary(const std::string& directory, std::string& name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    name = directory + "/.tessarin-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Makes the rename itself durable; a file system that cannot sync a
// directory still holds the complete file, so that failure is not reported.
void sync_directory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Expected<std::string> read_whole_file(const std::string& path) {
  if (has_nul(path)) return os_error(EINVAL);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  std::string text;
  char chunk[kReadChunk];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error_number = errno;
      ::close(fd);
      return os_error(error_number);
    }
    text.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

Expected<void> replace_file(const std::string& path, std::string_view text) {
  if (has_nul(path)) return os_error(EINVAL);
  const std::string directory = directory_of(path);
  std::string temporary;
  const int fd = create_temporary(directory, temporary);
  if (fd < 0) return os_error(errno);
  int error_number = 0;
  // A replaced file keeps its permissions, as it would when rewritten in place.
  struct stat previous {};
  if (::stat(path.c_str(), &previous) == 0 && S_ISREG(previous.st_mode) &&
      ::fchmod(fd, previous.st_mode & 07777) != 0) {
    error_number = errno;
  }
  if (error_number == 0 && (!write_all(fd, text) || ::fsync(fd) != 0)) error_number = errno;
  if (::close(fd) != 0 && error_number == 0) error_number = errno;
  if (error_number == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error_number = errno;
  if (error_number != 0) {
    ::unlink(temporary.c_str());
    return os_error(error_number);
  }
  sync_directory(directory);
  return {};
}

}  // namespace tessarin
