#include "platform/file_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/read_all.h"

namespace orvane {
namespace {

// Only root administers the machine-wide configuration.
constexpr uid_t kAdministrator = 0;

// Opens without following a link and without blocking on a FIFO, and accepts the result only
// when it is the regular file whose entry was judged: a swap between the judgement and the
// open must not smuggle in another file.
std::optional<std::string> read_judged(const std::filesystem::path& path, const struct stat& judged) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat opened {};
  std::optional<std::string> text;
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == judged.st_dev &&
      opened.st_ino == judged.st_ino && opened.st_uid == judged.st_uid) {
    if (auto read = posix::read_all(fd)) text = std::move(*read);
  }
  ::close(fd);
  return text;
}

}  // namespace

TrustedFile read_admin_owned_file(const std::filesystem::path& path) {
  TrustedFile result;
  struct stat followed {};
  if (::stat(path.c_str(), &followed) != 0) return result;  // missing, or a dangling link
  struct stat own {};
  if (::lstat(path.c_str(), &own) != 0) return result;
  if (S_ISLNK(own.st_mode)) {
    result.trust = FileTrust::Link;
    return result;
  }
  result.owner = std::to_string(own.st_uid);
  if (own.st_uid != kAdministrator) {
    result.trust = FileTrust::ForeignOwner;
    return result;
  }
  result.trust = FileTrust::Trusted;
  result.content = read_judged(path, own);
  return result;
}

}  // namespace orvane
