#pragma once
// The running program's own command line, starting it again, and its end.

#include <string>
#include <vector>

#include "base/result.h"

namespace orvane {

// The arguments this process was started with, the program path first.
Result<std::vector<std::string>> own_arguments();

// Replaces this process with its own executable, under its own path and with the same
// process id, started with `args` (none: the program name alone). Should that fail, the
// process ends with 0, as a restart would. Standard output and standard error are flushed
// and the children of the process group are ended and collected first (see
// `end_own_children`); the new image inherits standard input, output and error only.
[[noreturn]] void exec_self(const std::vector<std::string>& args);

// Flushes standard output and standard error, ends the children of the process group and
// ends the process with `code`, without static destructors (detached threads may still be
// running).
[[noreturn]] void end_process(int code);

}  // namespace orvane
