#pragma once
// server.txt: the server address the user chose, kept in the per-user data folder.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "base/url.h"

namespace orvane {

// The full path of server.txt, or none when the per-user folder cannot be resolved.
std::optional<std::filesystem::path> server_file_path();

// The address the file holds, or none when there is no file, it cannot be read, it is not
// UTF-8 or its text is no server address. What the file holds is never changed; a file of
// ours that the group or others may read is closed to them.
std::optional<Url> load_saved_server_url();

// Writes exactly `address_text` (no line end), creating the folder first. Fails with
// "no config dir" when the folder cannot be resolved, else with the system's error text.
Status save_server_url(std::string_view address_text);

// Deletes server.txt when it exists; succeeds when there is nothing to delete.
Status forget_saved_server_url();

}  // namespace orvane
