/*
 * Stops the print host, then deletes the stored registration file and logs the outcome with the
 * caller's reason.
 */
#include <system_error>

#include "common/debug_log.h"
#include "host/print_host.h"
#include "registration/registration.h"

namespace orvane {

Status clear_registration(std::string_view reason, PrintHost* print_host) {
  if (print_host) print_host->stop();
  // When the data folder cannot be resolved there is no file to delete, so the call still
  // succeeds.
  if (const auto path = registration_path()) {
    std::error_code error;
    std::filesystem::remove(*path, error);
    // A file that is already gone, or a missing parent folder, counts as cleared, so clearing
    // twice succeeds.
    const bool gone = !error || error == std::errc::no_such_file_or_directory ||
                      error == std::errc::not_a_directory;
    if (!gone) {
      debug_log("ERROR: could not delete registration.dat (" + std::string(reason) +
                "): " + error.message());
      return fail("could not clear the registration: " + error.message());
    }
  }
  debug_log("registration cleared (" + std::string(reason) + ")");
  return {};
}

}  // namespace orvane
