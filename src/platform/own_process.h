#pragma once
// The running program's own command line, starting it again, and its end.

#include <string>
#include <vector>

#include "base/result.h"

namespace orvane {

// The arguments this process was started with, the program path first.
Result<std::vector<std::string>> own_arguments();

// Replaces this process with its own executable, started with `args` (none: the program
// name alone). Should that fail, the process ends with 0, as a restart would.
// Standard output and standard error are flushed first.
[[noreturn]] void exec_self(const std::vector<std::string>& args);

// Flushes standard output and standard error and ends the process with `code` at once,
// without static destructors (detached threads may still be running).
[[noreturn]] void end_process(int code);

}  // namespace orvane
