#pragma once
// Where the running program lives.

#include <filesystem>

#include "base/result.h"

namespace orvane {

// The full path of the running executable; fails with the system's reason when it cannot tell.
Result<std::filesystem::path> executable_path();

}  // namespace orvane
