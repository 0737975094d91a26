#pragma once
// Where the running program lives.

#include <filesystem>
#include <optional>

namespace orvane {

// The full path of the running executable, or none when the system cannot tell.
std::optional<std::filesystem::path> executable_path();

}  // namespace orvane
