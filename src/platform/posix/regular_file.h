#pragma once
// Opening files of the per-user folders only when they are plain files.

#include <filesystem>

#include "base/result.h"

namespace orvane::posix {

// The text of a failure that found something other than a regular file in a file's place.
inline constexpr const char* kNotRegular = "not a regular file";
// The text of a failure that found a file that has other names too (a hard link) in its place.
inline constexpr const char* kOtherLinks = "has other links";

// Opens `file` with `flags` (creating it 0600 when they ask for it) only when it is a regular
// file. A symbolic link is never followed, and a FIFO or a device never makes the caller
// wait: something other than a regular file fails with kNotRegular, a link with the
// system's text. The descriptor is close-on-exec, blocking, and the caller's to close.
Result<int> open_regular(const std::filesystem::path& file, int flags);

// Opens `file` as open_regular does, only when it is a file of the folder's own: one that has
// other names too (a hard link to some other file) is a link as much as a symbolic one and
// fails with kOtherLinks, left as it is. A file of ours that lets the group or others in is
// closed to them (its owner keeps what it had, never more); a failure to do so fails the open.
// Somebody else's file keeps its mode. All of it is judged on the opened descriptor.
Result<int> open_private(const std::filesystem::path& file, int flags);

}  // namespace orvane::posix
