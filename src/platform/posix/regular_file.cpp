#include "platform/posix/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/fd.h"

namespace orvane::posix {

Result<int> open_regular(const std::filesystem::path& file, int flags) {
  // O_NONBLOCK keeps a FIFO without a reader (ENXIO) or a writer from holding us up; it is
  // taken off again once the file is known to be a plain one.
  Fd fd(::open(file.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (fd.get() < 0) return fail(errno == ENXIO ? kNotRegular : errno_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno_text(errno));
  if (!S_ISREG(st.st_mode)) return fail(kNotRegular);
  const int status = ::fcntl(fd.get(), F_GETFL);
  if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
    return fail(errno_text(errno));
  }
  return fd.release();
}

}  // namespace orvane::posix
