/*
 * Reads the administrator's address file under ProgramData and turns its text into a server
 * address only when read_admin_owned_file reports it trusted. Every untrusted outcome except a
 * missing file writes one debug line naming the path and the reason. A trusted file with no
 * content or non-UTF-8 text yields none.
 */
#include "common/machine_server_url.h"

#include <cstdlib>
#include <filesystem>

#include "base/text.h"
#include "common/debug_log.h"
#include "common/server_address.h"
#include "platform/file_trust.h"

namespace orvane {

std::optional<Url> load_machine_server_url() {
  const char* program_data = std::getenv("ProgramData");
  // An unset or non-UTF-8 ProgramData leaves no path to build, so no file is looked at.
  if (program_data == nullptr || !is_valid_utf8(program_data)) return std::nullopt;
  const auto path = std::filesystem::path(program_data) / "Orvane" / "config" / "server-url.txt";

  const TrustedFile file = read_admin_owned_file(path);
  switch (file.trust) {
    case FileTrust::Missing:
      return std::nullopt;
    case FileTrust::Link:
      debug_log("ignoring " + path.string() + ": it is a symlink");
      return std::nullopt;
    case FileTrust::OwnerUnknown:
      debug_log("ignoring " + path.string() + ": could not read its owner");
      return std::nullopt;
    case FileTrust::ForeignOwner:
      debug_log("ignoring " + path.string() + ": owned by " + file.owner +
                " (not root)");
      return std::nullopt;
    case FileTrust::Trusted:
      break;
  }
  if (!file.content || !is_valid_utf8(*file.content)) return std::nullopt;
  return normalize_server_url(*file.content);
}

}  // namespace orvane
