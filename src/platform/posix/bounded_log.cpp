// Log files moved aside once they reach a limit: a child's output, and lines of our own.
// The child writes into a pipe; a thread of ours copies what arrives, so the file can be
// moved and begun again while the child runs, without the child noticing or waiting for it.

#include "platform/bounded_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/posix/eintr.h"
#include "platform/posix/fd.h"
#include "platform/posix/regular_file.h"
#include "platform/posix/write_all.h"
#include "platform/process.h"
#include "platform/thread.h"

namespace orvane {

struct OutputDrain::Copier {
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
};

namespace {

using posix::errno_text;

constexpr std::size_t kCopierStack = 256 * 1024;
constexpr std::size_t kChunk = 64 * 1024;

// Only a log file of the folder's own is written or moved, and only for its owner: a link
// of either kind is not followed and a FIFO never holds the writer.
Result<int> open_for_append(const std::filesystem::path& file) {
  return posix::open_private(file, O_WRONLY | O_APPEND | O_CREAT);
}

// True when the open log `fd` holds something and `size` more bytes would take it past
// `limit`.
bool full_for(int fd, std::uintmax_t size, std::uintmax_t limit) {
  struct stat held {};
  return ::fstat(fd, &held) == 0 && held.st_size > 0 &&
         static_cast<std::uintmax_t>(held.st_size) + size > limit;
}

// Opens `file` for appending and, when `size` more bytes would take it past `limit`, moves
// it to `older` and opens a new one. The file is judged as it is opened, before any move,
// so what may not be written is not moved either, and the older copy is private too. A
// failed move leaves the big file to be appended to: a lost line would be worse.
Result<int> open_with_room(const std::filesystem::path& file, const std::filesystem::path& older,
                           std::uintmax_t size, std::uintmax_t limit) {
  auto opened = open_for_append(file);
  if (!opened || !full_for(*opened, size, limit)) return opened;
  // The rename replaces whatever is named `older` (a link or a FIFO too) without opening it.
  if (std::rename(file.c_str(), older.c_str()) != 0) return opened;
  ::close(*opened);
  return open_for_append(file);
}

class LogFile {
 public:
  LogFile(std::string file, std::string older, std::uintmax_t limit, int fd)
      : file_(std::move(file)), older_(std::move(older)), limit_(limit), fd_(fd) {}
  ~LogFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Writes what it can; a failure loses this chunk, never the child's progress.
  void append(const char* data, std::size_t size) {
    follow_moves();
    if (fd_ < 0) return;
    struct stat held {};
    if (::fstat(fd_, &held) == 0 && static_cast<std::uintmax_t>(held.st_size) > limit_) {
      move_aside();
      if (fd_ < 0) return;
    }
    (void)posix::write_all(fd_, std::string_view(data, size));
  }

 private:
  // Another writer of the same log (the print host of an older start) may have moved it.
  void follow_moves() {
    struct stat named {};
    struct stat held {};
    if (fd_ >= 0 && ::lstat(file_.c_str(), &named) == 0 && ::fstat(fd_, &held) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      return;
    }
    reopen();
  }
  void move_aside() {
    // A failed move leaves the child appending to the big file, as at a start.
    if (std::rename(file_.c_str(), older_.c_str()) == 0) reopen();
  }
  // Something else put in the file's place loses the output until a regular file is back.
  void reopen() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = open_for_append(file_).value_or(-1);
  }

  std::string file_;
  std::string older_;
  std::uintmax_t limit_;
  int fd_;
};

}  // namespace

Status append_to_bounded_log(const std::filesystem::path& file,
                             const std::filesystem::path& older, std::string_view line,
                             std::uintmax_t limit) {
  // Writers take turns on a lock of the folder, which is never moved, so the size one of
  // them sees is the size its line lands on and one move happens per limit. The lock goes
  // with the descriptor. A folder that cannot be locked still gets the check and the move,
  // only not as one step with the other writers.
  const auto folder_path = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  posix::Fd folder(::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) (void)posix::retry_on_eintr(::flock, folder.get(), LOCK_EX);

  const auto opened = open_with_room(file, older, line.size(), limit);
  if (!opened) return std::unexpected(opened.error());
  posix::Fd log(*opened);
  return posix::write_all(log.get(), line);
}

bool OutputDrain::wait(std::chrono::milliseconds timeout) const {
  if (!copier_) return true;
  std::unique_lock lock(copier_->mutex);
  return copier_->done_changed.wait_for(lock, timeout, [&] { return copier_->done; });
}

Result<ChildOutput> ChildOutput::bounded_file(const std::filesystem::path& file,
                                              const std::filesystem::path& older,
                                              std::uintmax_t limit) {
  // A file already past the limit moves before the child starts, whether it writes or not.
  const auto opened = open_with_room(file, older, 0, limit);
  if (!opened) return std::unexpected(opened.error());
  const int log = *opened;
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(log);
    return fail(errno_text(error));
  }
  auto copier = std::make_shared<OutputDrain::Copier>();
  auto target = std::make_shared<LogFile>(file.string(), older.string(), limit, log);
  const int source = pipe[0];
  auto thread = NativeThread::start(
      kCopierStack,
      [copier, target, source] {
        std::string chunk(kChunk, '\0');
        for (;;) {
          const ssize_t n = posix::retry_on_eintr(::read, source, chunk.data(), chunk.size());
          if (n <= 0) break;
          target->append(chunk.data(), static_cast<std::size_t>(n));
        }
        ::close(source);
        std::lock_guard lock(copier->mutex);
        copier->done = true;
        copier->done_changed.notify_all();
      },
      "host-log");
  if (!thread) {
    ::close(pipe[0]);
    ::close(pipe[1]);
    return std::unexpected(thread.error());
  }
  thread->detach();
  return ChildOutput(pipe[1], OutputDrain(std::move(copier)));
}

}  // namespace orvane
