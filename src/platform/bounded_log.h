#pragma once
// A log file kept below a size: when the next line would take it past the limit, the file is
// first moved aside to a single older copy, which replaces the one before it.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace orvane {

// Appends `line` to `file` (created 0600 when missing) with one write, so lines from other
// threads and processes stay whole. Only a regular file that has no other name is written or
// moved, and a file of ours that others may read is closed to them first: a link in its
// place (symbolic or hard) is not followed and a FIFO never makes the caller wait; both fail
// with the line lost and leave what is there alone. When the line would make `file` longer
// than `limit` bytes, `file` is renamed to `older` first and the line begins a new `file`; a
// line longer than `limit` on its own still goes out whole, alone in its file. A move that
// fails leaves the line appended to the big file rather than lost. For all writers that use
// this function, in any thread or process, the check, the move and the write are one step:
// they take turns on a lock of the file's folder, held for nothing longer than that.
// Fails with the system's error text when the line could not be written.
Status append_to_bounded_log(const std::filesystem::path& file,
                             const std::filesystem::path& older, std::string_view line,
                             std::uintmax_t limit);

}  // namespace orvane
