// Whole-file reads and crash-safe whole-file replacement. A save writes the
// text to a temporary file in the target's directory, flushes it to disk and
// renames it over the target, so the target holds either its previous content
// or the complete new text, never a mix; a failed save removes its temporary
// file. Failures are the operating system's error text.
#ifndef TESSARIN_PORTFOLIO_ATOMIC_FILE_H_
#define TESSARIN_PORTFOLIO_ATOMIC_FILE_H_

#include <optional>
#include <string>
#include <string_view>

namespace tessarin {

struct FileText {
  std::optional<std::string> text;  // the content, or nothing on failure
  std::string error;                // the failure's text
};

// The whole content of the file at `path`.
FileText read_whole_file(const std::string& path);

// Replaces the file at `path` with `text` atomically; the error text on failure.
std::optional<std::string> replace_file(const std::string& path, std::string_view text);

}  // namespace tessarin

#endif  // TESSARIN_PORTFOLIO_ATOMIC_FILE_H_
