#pragma once
// Handing a downloaded installer to the system: a private executable file and a start that
// outlives this program.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvane {

// Writes `bytes` as an executable file that only this user may reach, in a folder of its own
// under the system's temporary folder.
Result<std::filesystem::path> write_installer_file(std::string_view bytes);

// Removes an installer written by write_installer_file and its folder; failures are ignored.
void remove_installer_file(const std::filesystem::path& installer);

// Starts `program` with `args` (after the program itself) as a process of its own, detached
// from this one, with no shell between; fails when the system cannot start it.
Status start_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace orvane
