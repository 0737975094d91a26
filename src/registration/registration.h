#pragma once
// The terminal's pairing record, kept per user in registration.dat and bound to the origin of
// the server it belongs to. Nothing is kept in memory: every operation works on the file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/durable_file.h"

namespace orvane {

class PrintHost;

// The canonical text {"name":..,"serverUrl":..,"token":..} of a record text, or
// "registration is too large", "registration is not JSON", "registration has no token".
Result<std::string> normalize_registration(std::string_view text);

// registration.dat in the per-user data folder; none when that folder cannot be resolved.
std::optional<std::filesystem::path> registration_path();

// The canonical record stored for `origin`, or none. Content that can never be a record of
// this origin is deleted; a file this user cannot read or unprotect is left alone.
std::optional<std::string> load_registration(std::string_view origin);

// Replaces registration.dat by `record` (a canonical record text) bound to `origin`;
// `reached` hears the moments of the file's replacement (see replace_file).
Status save_registration(std::string_view origin, std::string_view record,
                         const ReplaceStepObserver& reached = {});

// Stops `print_host` (when there is one), then deletes registration.dat; fails with
// "could not clear the registration: <error>" when it exists and cannot be deleted.
Status clear_registration(std::string_view reason, PrintHost* print_host);

}  // namespace orvane
