#pragma once
// Plain file operations, for texts that need no protection against a crash mid-write.

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace orvane {

// Adds `bytes` at the end of `file` (created 0600 when missing). Every write lands at the end
// of the file as it then is, so lines that other threads and processes append in the same way
// never overwrite one another; a short text goes out in one write and stays whole.
Status append_to_file(const std::filesystem::path& file, std::string_view bytes);

// Makes `file` hold exactly `bytes` (emptied first), as a file of mode 0600 whatever mode it
// had. A symbolic link in its place is never followed, and something other than a regular
// file fails with "not a regular file" without blocking; either leaves what was there as it
// was. Other failures carry the system's error text, a full disk found on closing included.
Status write_whole_file(const std::filesystem::path& file, std::string_view bytes);

// Deletes `file`. Succeeds when nothing is there to delete, and so leaves a link that leads
// nowhere alone; fails with the system's error text when the deletion is refused.
Status remove_file(const std::filesystem::path& file);

}  // namespace orvane
