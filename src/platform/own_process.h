#pragma once
// The running program's own command line, and starting it again.

#include <string>
#include <vector>

#include "base/result.h"

namespace orvane {

// The arguments this process was started with, the program path first.
Result<std::vector<std::string>> own_arguments();

// Replaces this process with its own executable, started with `args` (none: the program
// name alone). Should that fail, the process ends with 0, as a restart would.
[[noreturn]] void exec_self(const std::vector<std::string>& args);

}  // namespace orvane
