#pragma once
// Whole-file reads and replacements that a crash at any moment cannot tear.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane {

// The whole content of `file`, which must be a regular file (a link to one is fine). Opening
// never blocks: a FIFO or a device in its place fails with "not a regular file".
Result<std::string> read_file(const std::filesystem::path& file);

// The moments of a replacement that a crash may cut, in their order.
enum class ReplaceStep { Opened, Written, Flushed, Renamed, Done };
// Hears each moment of a replacement as it passes (crash tests stop a replacement there).
using ReplaceStepObserver = std::function<void(ReplaceStep)>;

// Replaces `target` by a file holding `bytes` (0600): writes them to `temp`, flushes it to
// the disk, renames it over `target` and flushes the folder. `temp` is made afresh for every
// save: whatever a save cut short left under its name (a file, a link, a FIFO) is removed
// first, never opened for writing, so nothing but the new file ever receives the bytes. On a
// failure `temp` is removed as far as possible and `target` is as it was. Savers in other
// processes that use the same `temp` take their turns.
// `reached`, when given, hears each moment of the replacement.
Status replace_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                    std::string_view bytes, const ReplaceStepObserver& reached = {});

}  // namespace orvane
