#pragma once
// Whole-file reads and replacements that a crash at any moment cannot tear.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane {

// The whole content of `file`.
Result<std::string> read_file(const std::filesystem::path& file);

// Replaces `target` by a file holding `bytes` (0600): writes them to `temp` (created, or
// emptied when it exists), flushes it to the disk, renames it over `target` and flushes the
// folder. On a failure `temp` is removed as far as possible and `target` is as it was.
// Savers in other processes that use the same `temp` take their turns.
Status replace_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                    std::string_view bytes);

}  // namespace orvane
