#include "platform/posix/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/fd.h"

namespace orvane::posix {
namespace {

// What open_regular does, answering also what the descriptor is.
Result<int> open_judged(const std::filesystem::path& file, int flags, struct stat& st) {
  // O_NONBLOCK keeps a FIFO without a reader (ENXIO) or a writer from holding us up; it is
  // taken off again once the file is known to be a plain one.
  Fd fd(::open(file.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (fd.get() < 0) return fail(errno == ENXIO ? kNotRegular : errno_text(errno));
  if (::fstat(fd.get(), &st) != 0) return fail(errno_text(errno));
  if (!S_ISREG(st.st_mode)) return fail(kNotRegular);
  const int status = ::fcntl(fd.get(), F_GETFL);
  if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
    return fail(errno_text(errno));
  }
  return fd.release();
}

}  // namespace

Result<int> open_regular(const std::filesystem::path& file, int flags) {
  struct stat st {};
  return open_judged(file, flags, st);
}

Result<int> open_private(const std::filesystem::path& file, int flags) {
  struct stat st {};
  auto opened = open_judged(file, flags, st);
  if (!opened) return opened;
  Fd fd(*opened);
  // Another name of the same file may be anywhere, some other file of the user's: what goes
  // in here would land there, and its mode is not ours to change.
  if (st.st_nlink > 1) return fail(kOtherLinks);
  // The folder's files may hold secrets (an address can carry a password), as the folder
  // does, which is closed to others the same way.
  if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 &&
      ::fchmod(fd.get(), st.st_mode & 0600) != 0) {
    return fail(errno_text(errno));
  }
  return fd.release();
}

}  // namespace orvane::posix
