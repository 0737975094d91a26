#pragma once
// Where the terminal keeps its per-user files.

#include <filesystem>
#include <optional>

#include "base/result.h"

namespace orvane {

// The per-user data folder (Orvane/Terminal under the user's configuration folder), or none
// when the user's folders cannot be resolved. Resolving creates nothing.
std::optional<std::filesystem::path> user_data_dir();

// Creates the per-user data folder with its missing parents (0700); an existing folder is
// no error, and one of ours that grants group or others any access is made 0700 again
// (somebody else's is left alone). Fails with "no config dir" when it cannot be resolved.
Status create_user_data_dir();

// The per-user folder for secrets that must not roam (Orvane under the user's data folder),
// or none when unresolvable.
std::optional<std::filesystem::path> user_secret_dir();

}  // namespace orvane
