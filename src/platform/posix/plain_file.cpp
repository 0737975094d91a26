#include "platform/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/durable_file.h"
#include "platform/posix/fd.h"
#include "platform/posix/read_all.h"
#include "platform/posix/regular_file.h"
#include "platform/posix/write_all.h"

namespace orvane {
namespace {

using posix::errno_text;

// The descriptor is closed here; a failed close (a full disk may only show then) wins over
// success, never over an earlier failure. Linux frees the descriptor even when close reports
// EINTR, so that is no failure and no reason to close again.
Status close_after(int fd, Status written) {
  if (::close(fd) != 0 && errno != EINTR && written) return fail(errno_text(errno));
  return written;
}

}  // namespace

Status append_to_file(const std::filesystem::path& file, std::string_view bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errno_text(errno));
  return close_after(fd, posix::write_all(fd, bytes));
}

Status write_whole_file(const std::filesystem::path& file, std::string_view bytes) {
  auto opened = posix::open_private(file, O_WRONLY | O_CREAT);
  if (!opened) return std::unexpected(opened.error());
  const int fd = *opened;
  // A file made by an older version, or by hand, may be open to others; what it is about to
  // hold may be a secret (an address can carry a password).
  struct stat st {};
  if (::fstat(fd, &st) != 0 || ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) ||
      ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(errno_text(error));
  }
  return close_after(fd, posix::write_all(fd, bytes));
}

Result<std::string> read_private_file(const std::filesystem::path& file) {
  // Only the folder's own file is ours to close; one that a link leads to, or that has other
  // names, is read as it is.
  if (auto own = posix::open_private(file, O_RDONLY)) {
    posix::Fd fd(*own);
    return posix::read_all(fd.get());
  }
  return read_file(file);
}

Status remove_file(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  if (::unlink(file.c_str()) != 0) return fail(errno_text(errno));
  return {};
}

}  // namespace orvane
