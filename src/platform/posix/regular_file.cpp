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
  const int fd =
      ::open(file.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errno == ENXIO ? kNotRegular : errno_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(errno_text(error));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(kNotRegular);
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(errno_text(error));
  }
  return fd;
}

}  // namespace orvane::posix
