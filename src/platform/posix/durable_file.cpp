#include "platform/durable_file.h"
#include "platform/posix/eintr.h"
#include "platform/posix/fd.h"
#include "platform/posix/read_all.h"
#include "platform/posix/write_all.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace orvane {
namespace {

using posix::errno_text;
using posix::Fd;
using posix::retry_on_eintr;
using posix::write_all;

constexpr const char* kNotRegular = "not a regular file";

std::function<void(ReplaceStep)>& step_hook() {
  static std::function<void(ReplaceStep)> hook;
  return hook;
}

void reached(ReplaceStep step) {
  if (step_hook()) step_hook()(step);
}

// Opens `temp` and locks it. A saver that waited for the lock may find that the file it
// locked has been renamed away meanwhile; then it opens the name afresh.
Result<int> open_locked(const std::filesystem::path& temp) {
  for (;;) {
    auto opened = open_regular_for_writing(temp, false);
    if (!opened) return std::unexpected(opened.error());
    const int fd = *opened;
    const int locked = retry_on_eintr(::flock, fd, LOCK_EX);
    struct stat held {};
    struct stat named {};
    if (locked != 0 || ::fstat(fd, &held) != 0) {
      const int error = errno;
      ::close(fd);
      return fail(errno_text(error));
    }
    if (::lstat(temp.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      return fd;
    }
    ::close(fd);
  }
}

}  // namespace

Result<int> open_regular_for_writing(const std::filesystem::path& file, bool follow_links) {
  const int flags =
      O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
  const int fd = ::open(file.c_str(), flags, 0600);
  if (fd < 0) return fail(errno == ENXIO ? kNotRegular : errno_text(errno));  // a FIFO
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
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

Result<std::string> read_file(const std::filesystem::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return fail(errno_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno_text(errno));
  if (!S_ISREG(st.st_mode)) return fail(kNotRegular);
  return posix::read_all(fd.get());
}

void set_replace_step_hook_for_tests(std::function<void(ReplaceStep)> hook) {
  step_hook() = std::move(hook);
}

Status replace_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                    std::string_view bytes) {
  auto opened = open_locked(temp);
  if (!opened) {
    ::unlink(temp.c_str());
    return std::unexpected(opened.error());
  }
  Fd fd(*opened);  // closing it also gives the lock back
  reached(ReplaceStep::Opened);
  Status written =
      ::ftruncate(fd.get(), 0) == 0 ? write_all(fd.get(), bytes) : fail(errno_text(errno));
  if (written) reached(ReplaceStep::Written);
  if (written && ::fsync(fd.get()) != 0) written = fail(errno_text(errno));
  if (written) reached(ReplaceStep::Flushed);
  if (written && ::rename(temp.c_str(), target.c_str()) != 0) written = fail(errno_text(errno));
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
  reached(ReplaceStep::Renamed);
  // The rename is only durable once the folder's entry is on the disk too. A failure here
  // cannot be undone any more: the new file is in place either way.
  Fd folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  reached(ReplaceStep::Done);
  return {};
}

}  // namespace orvane
