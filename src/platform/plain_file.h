#pragma once
// Plain file operations, for texts that need no protection against a crash mid-write.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane {

// Adds `bytes` at the end of `file` (created 0600 when missing). Every write lands at the end
// of the file as it then is, so lines that other threads and processes append in the same way
// never overwrite one another; a short text goes out in one write and stays whole.
Status append_to_file(const std::filesystem::path& file, std::string_view bytes);

// Makes `file` hold exactly `bytes` (emptied first), as a file of mode 0600 whatever mode it
// had. A link in its place is never written through: a symbolic one is not followed, a hard
// one (a file that has other names too) fails with "has other links", and something other
// than a regular file fails with "not a regular file" without blocking; each leaves what was
// there as it was. Other failures carry the system's error text, a full disk found on closing
// included.
Status write_whole_file(const std::filesystem::path& file, std::string_view bytes);

// The whole content of `file`, read as read_file reads it: a symbolic link to a regular file
// is followed, and a FIFO or a device fails without blocking. When `file` itself is a file of
// ours with no other name that lets the group or others in, it is closed to them first, as
// the writers above leave it; what a link leads to keeps its mode.
Result<std::string> read_private_file(const std::filesystem::path& file);

// Deletes `file`. Succeeds when nothing is there to delete, and so leaves a link that leads
// nowhere alone; fails with the system's error text when the deletion is refused.
Status remove_file(const std::filesystem::path& file);

}  // namespace orvane
