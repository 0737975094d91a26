#include "platform/process.h"
#include "platform/posix/fd.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

extern char** environ;

namespace orvane {
namespace {

using posix::errno_text;
using posix::Fd;

uint32_t exit_code_of(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return static_cast<uint32_t>(info.si_status);
  return 128u + static_cast<uint32_t>(info.si_status);  // ended by a signal
}

// Owns the attribute and file-action objects of one spawn.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

// A write to a pipe whose reader is gone raises SIGPIPE. Whatever the process does with that
// signal, this thread keeps it blocked during the write and takes a pending one away after,
// so the failure arrives as EPIPE.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeGuard() {
    if (!was_pending_) {
      const timespec zero{};
      while (sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool was_pending_ = false;
};

}  // namespace

Result<ChildOutput> ChildOutput::append_to(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errno_text(errno));
  return ChildOutput(fd);
}

Result<ChildOutput> ChildOutput::null_device() {
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno_text(errno));
  return ChildOutput(fd);
}

ChildOutput::ChildOutput(ChildOutput&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ChildOutput& ChildOutput::operator=(ChildOutput&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ChildOutput::~ChildOutput() {
  if (fd_ >= 0) ::close(fd_);
}

Result<ChildProcess> ChildProcess::spawn(const std::filesystem::path& program,
                                         const std::filesystem::path& working_dir,
                                         const ChildOutput& output) {
  int input[2];
  if (::pipe2(input, O_CLOEXEC) != 0) return fail(errno_text(errno));

  SpawnSetup setup;
  // dup2 onto 0, 1 and 2 clears close-on-exec there only; every other descriptor of ours
  // stays close-on-exec and never reaches the child.
  posix_spawn_file_actions_adddup2(&setup.actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, output.fd_, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, output.fd_, STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&setup.actions, working_dir.c_str());
  // Libraries (libcurl's resolver among them) may hold descriptors without close-on-exec;
  // the child gets none but its three standard ones.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

  // The shell ignores SIGPIPE for itself; the child starts with the default back and with no
  // signal blocked, whatever thread starts it.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setsigmask(&setup.attributes, &no_mask);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  const int error =
      ::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv, environ);
  ::close(input[0]);
  if (error != 0) {
    ::close(input[1]);
    return fail(errno_text(error));
  }
  return ChildProcess(pid, input[1]);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      input_(std::exchange(other.input_, -1)),
      collected_(std::exchange(other.collected_, false)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    input_ = std::exchange(other.input_, -1);
    collected_ = std::exchange(other.collected_, false);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
  close_input();
  if (pid_ > 0 && !collected_) {
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

Status ChildProcess::write_input(std::string_view bytes) {
  if (input_ < 0) return fail(errno_text(EBADF));
  SigpipeGuard guard;
  while (!bytes.empty()) {
    const ssize_t n = ::write(input_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno_text(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void ChildProcess::close_input() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

void ChildProcess::kill() {
  // An uncollected child keeps its pid, so the signal cannot reach a stranger.
  if (pid_ > 0 && !collected_) ::kill(pid_, SIGKILL);
}

Result<uint32_t> ChildProcess::wait() {
  if (pid_ <= 0 || collected_) return fail(errno_text(ECHILD));
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED) != 0) {
    if (errno != EINTR) return fail(errno_text(errno));
  }
  collected_ = true;
  return exit_code_of(info);
}

Result<std::optional<uint32_t>> ChildProcess::ended() const {
  if (pid_ <= 0 || collected_) return fail(errno_text(ECHILD));
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return fail(errno_text(errno));
  }
  if (info.si_pid == 0) return std::optional<uint32_t>{};
  return std::optional<uint32_t>{exit_code_of(info)};
}

uint32_t current_process_id() { return static_cast<uint32_t>(::getpid()); }

}  // namespace orvane
