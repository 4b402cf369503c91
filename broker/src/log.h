// The broker library's logging: records with a level, a per-module target and a
// message, handed to a sink the owner installs. There is no global sink: each
// broker carries its own Log, and without a sink nothing is formatted.
//
// Thread-safety: `enabled` and `write` may be called from any thread (the TWS
// reader thread logs too); the sink must be safe to call from any thread.
// `set_sink` must not race with logging (install it before connecting).
#ifndef TESSARIN_BROKER_LOG_H_
#define TESSARIN_BROKER_LOG_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tessarin::broker {

// Lower values are more severe; a record passes when level <= threshold.
enum class LogLevel : uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// The per-module targets of the library.
inline constexpr std::string_view kClientTarget = "tessarin_broker::ibkr::client";
inline constexpr std::string_view kOrdersTarget = "tessarin_broker::ibkr::orders";
inline constexpr std::string_view kParseTarget = "tessarin_broker::parse";

struct LogRecord {
  LogLevel level;
  std::string_view target;
  std::string_view message;
};

class Log {
 public:
  using Sink = std::function<void(const LogRecord&)>;

  // Replaces the sink; records above `threshold` are skipped before formatting.
  void set_sink(Sink sink, LogLevel threshold) {
    sink_ = std::move(sink);
    set_threshold(sink_ ? threshold : LogLevel::Off);
  }
  void set_threshold(LogLevel threshold) { threshold_.store(threshold, std::memory_order_relaxed); }

  bool enabled(LogLevel level) const {
    return level <= threshold_.load(std::memory_order_relaxed) && level != LogLevel::Off;
  }

  // Calls `message()` (returning std::string) only when `level` is enabled.
  template <class F>
  void write(LogLevel level, std::string_view target, F&& message) const {
    if (!enabled(level)) return;
    const std::string text = message();
    sink_(LogRecord{level, target, text});
  }

 private:
  Sink sink_;
  std::atomic<LogLevel> threshold_{LogLevel::Off};
};

}  // namespace tessarin::broker

#endif  // TESSARIN_BROKER_LOG_H_
