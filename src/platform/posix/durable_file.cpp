#include "platform/durable_file.h"
#include "platform/posix/eintr.h"
#include "platform/posix/fd.h"
#include "platform/posix/read_all.h"
#include "platform/posix/regular_file.h"
#include "platform/posix/write_all.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

namespace orvane {
namespace {

using posix::errno_text;
using posix::Fd;
using posix::retry_on_eintr;
using posix::write_all;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True while `name` still names the file open as `fd`.
bool still_named(int fd, const std::filesystem::path& name) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 &&
         same_file(held, named);
}

// Removes what stands under the temporary's name, unless it is the temporary of a saver at
// work: that one is waited for, and then it is gone or renamed anyway. A saver holds the lock
// of its temporary until it has renamed or removed it, so a file that is still named there
// once we hold its lock was left by a save that was cut short. Whatever is not a regular file
// (a link, a FIFO) is nobody's temporary and is removed without being opened.
Status remove_leftover(const std::filesystem::path& temp) {
  struct stat named {};
  if (::lstat(temp.c_str(), &named) != 0) {
    return errno == ENOENT ? Status{} : fail(errno_text(errno));
  }
  std::optional<Fd> held;
  if (S_ISREG(named.st_mode)) {
    held.emplace(::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // Its saver renamed it meanwhile: what stands there now may be the next saver's.
    if (held->get() < 0 && errno == ENOENT) return {};
    // A file we may not even read is no temporary of ours; it goes like any leftover.
    if (held->get() >= 0) {
      struct stat opened {};
      if (::fstat(held->get(), &opened) != 0 || !same_file(opened, named)) return {};
      if (retry_on_eintr(::flock, held->get(), LOCK_EX) != 0) return fail(errno_text(errno));
      if (!still_named(held->get(), temp)) return {};
    }
  }
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return fail(errno_text(errno));
  return {};
}

// Creates `temp` afresh (0600, exclusively, never through a link) and locks it. A saver that
// found it first may have removed it while we waited for the lock; then we begin again.
Result<int> create_locked(const std::filesystem::path& temp) {
  for (;;) {
    const int fd = ::open(temp.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno != EEXIST) return fail(errno_text(errno));
      if (auto removed = remove_leftover(temp); !removed) return std::unexpected(removed.error());
      continue;
    }
    if (retry_on_eintr(::flock, fd, LOCK_EX) != 0) {
      const int error = errno;
      ::close(fd);
      return fail(errno_text(error));
    }
    if (still_named(fd, temp)) return fd;
    ::close(fd);
  }
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return fail(errno_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno_text(errno));
  if (!S_ISREG(st.st_mode)) return fail(posix::kNotRegular);
  return posix::read_all(fd.get());
}

Status replace_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                    std::string_view bytes, const ReplaceStepObserver& observer) {
  const auto reached = [&](ReplaceStep step) {
    if (observer) observer(step);
  };
  auto created = create_locked(temp);
  if (!created) return std::unexpected(created.error());
  Fd fd(*created);  // closing it also gives the lock back
  reached(ReplaceStep::Opened);
  Status written = write_all(fd.get(), bytes);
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
