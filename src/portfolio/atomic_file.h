// Whole-file reads and crash-safe whole-file replacement. A save writes the
// text to a temporary file in the target's directory, flushes it to disk and
// renames it over the target, so the target holds either its previous content
// or the complete new text, never a mix; a failed save removes its temporary
// file. Failures are I/O errors holding the operating system's error text.
#ifndef TESSARIN_PORTFOLIO_ATOMIC_FILE_H_
#define TESSARIN_PORTFOLIO_ATOMIC_FILE_H_

#include <string>
#include <string_view>

#include "expected.h"

namespace tessarin {

// The whole content of the file at `path`.
Expected<std::string> read_whole_file(const std::string& path);

// Replaces the file at `path` with `text` atomically.
Expected<void> replace_file(const std::string& path, std::string_view text);

}  // namespace tessarin

#endif  // TESSARIN_PORTFOLIO_ATOMIC_FILE_H_
