#pragma once
// Opening files of the per-user folders only when they are plain files.

#include <filesystem>

#include "base/result.h"

namespace orvane::posix {

// The text of a failure that found something other than a regular file in a file's place.
inline constexpr const char* kNotRegular = "not a regular file";

// Opens `file` with `flags` (creating it 0600 when they ask for it) only when it is a regular
// file. A symbolic link is never followed, and a FIFO or a device never makes the caller
// wait: something other than a regular file fails with kNotRegular, a link with the
// system's text. The descriptor is close-on-exec, blocking, and the caller's to close.
Result<int> open_regular(const std::filesystem::path& file, int flags);

}  // namespace orvane::posix
