#pragma once
// Reading a machine-wide file that only an administrator may have put in place.

#include <filesystem>
#include <optional>
#include <string>

namespace orvane {

enum class FileTrust {
  Missing,       // no such file, or a link that leads nowhere
  Link,          // the entry itself is a symbolic link
  OwnerUnknown,  // the owner could not be read
  ForeignOwner,  // owned by an account that is not an administrator
  Trusted,       // owned by an administrator; `content` holds what could be read
};

struct TrustedFile {
  FileTrust trust = FileTrust::Missing;
  // The owner as the system names it (the decimal uid here), for ForeignOwner's log line.
  std::string owner;
  // Trusted only: the file's bytes, or none when the very file that was judged could not be
  // read whole (it was replaced meanwhile, is no regular file, or a read failed).
  std::optional<std::string> content;
};

// Judges the file by its own entry (never what a link points to) and, when it is trusted,
// reads exactly the file that was judged. The folders above it are not examined.
TrustedFile read_admin_owned_file(const std::filesystem::path& path);

}  // namespace orvane
