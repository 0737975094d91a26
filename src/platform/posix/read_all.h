#pragma once
// Reads that go on until the end of the file.

#include <string>

#include "base/result.h"

namespace orvane::posix {

// Everything left to read from `fd`, resuming after interrupted reads. Fails with the system's
// error text.
Result<std::string> read_all(int fd);

}  // namespace orvane::posix
