#pragma once

namespace orvane {

// Makes a write to a pipe or socket whose reader is gone an error instead of the end of
// the process. Call before any thread exists, so that every thread inherits it; children
// get the default back when they start.
void ignore_broken_pipes();

}  // namespace orvane
