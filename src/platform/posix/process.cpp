#include "platform/process.h"
#include "platform/posix/eintr.h"
#include "platform/posix/fd.h"
#include "platform/posix/fork_safety.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/posix/group_reaper.h"
#include "platform/posix/write_all.h"
#include "platform/thread.h"

extern char** environ;

namespace orvane {
namespace {

using posix::errno_text;
using posix::Fd;
using posix::retry_on_eintr;
using posix::AllSignalsBlocked;
using posix::close_descriptors_except;

uint32_t exit_code_of(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return static_cast<uint32_t>(info.si_status);
  return 128u + static_cast<uint32_t>(info.si_status);  // ended by a signal
}

// The child's side of a spawn, between fork and exec: async-signal-safe calls only.
[[noreturn]] void become_child(pid_t parent, int input, int output, const char* working_dir,
                               const char* path, char* const argv[], char* const envp[],
                               int report) {
  // Bound to the thread that forks: the supervisor thread outlives its child.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);  // the parent is already gone
  ::setpgid(0, 0);
  // Handlers of ours must not run in the child before exec; the shell's ignored SIGPIPE
  // goes back to the default, other ignored signals stay as the user set them.
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal == SIGKILL || signal == SIGSTOP) continue;
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0) continue;
    if (old.sa_handler == SIG_IGN && signal != SIGPIPE) continue;
    struct sigaction fresh {};
    fresh.sa_handler = SIG_DFL;
    ::sigaction(signal, &fresh, nullptr);
  }
  int error = 0;
  if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
      ::dup2(output, STDERR_FILENO) < 0) {
    error = errno;
  }
  if (error == 0 && ::chdir(working_dir) != 0) error = errno;
  if (error == 0) {
    // Libraries we link may hold descriptors without close-on-exec;
    // the child gets none but its three standard ones.
    close_descriptors_except(report);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path, argv, envp);
    error = errno;
  }
  retry_on_eintr(::write, report, &error, sizeof error);
  ::_exit(127);
}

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
      retry_on_eintr(sigtimedwait, &pipe_, nullptr, &zero);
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

ChildOutput::ChildOutput(ChildOutput&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), drain_(std::move(other.drain_)) {}

ChildOutput& ChildOutput::operator=(ChildOutput&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    drain_ = std::move(other.drain_);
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
  Fd input_read(input[0]);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(input[1]);
    return fail(errno_text(error));
  }
  Fd report_read(report[0]);
  // The reaper must exist before the child does, or it would hold the child's descriptors.
  GroupReaper& reaper = group_reaper();

  std::string path = program.string();
  const std::string folder = working_dir.string();
  char* argv[] = {path.data(), nullptr};
  const pid_t parent = ::getpid();
  pid_t pid;
  {
    AllSignalsBlocked blocked;
    pid = ::fork();
    if (pid == 0) {
      become_child(parent, input[0], output.fd_, folder.c_str(), path.c_str(), argv, environ,
                   report[1]);
    }
  }
  ::close(report[1]);
  if (pid < 0) {
    const int error = errno;
    ::close(input[1]);
    return fail(errno_text(error));
  }
  // Also here, so that a kill right after the start reaches the group already.
  ::setpgid(pid, pid);

  int error = 0;
  const ssize_t got = retry_on_eintr(::read, report_read.get(), &error, sizeof error);
  if (got == static_cast<ssize_t>(sizeof error)) {
    ::close(input[1]);
    int status = 0;
    retry_on_eintr(::waitpid, pid, &status, 0);
    return fail(errno_text(error));
  }
  reaper.watch(pid);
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
    const auto ended = this->ended();
    if (ended && *ended) collect();
  }
  pid_ = -1;
}

void ChildProcess::collect() {
  // The group is forgotten while the ended child still holds its number, so that the
  // reaper can never end a stranger's group of the same number.
  group_reaper().forget(pid_);
  siginfo_t info{};
  retry_on_eintr(::waitid, P_PID, static_cast<id_t>(pid_), &info, WEXITED);
  collected_ = true;
}

Status ChildProcess::write_input(std::string_view bytes) {
  if (input_ < 0) return fail(errno_text(EBADF));
  SigpipeGuard guard;
  return posix::write_all(input_, bytes);
}

void ChildProcess::close_input() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

void ChildProcess::kill() {
  // An uncollected child keeps its pid and its group, so the signal cannot reach a stranger.
  if (pid_ <= 0 || collected_) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);  // should it have left its group
}

Result<uint32_t> ChildProcess::wait() {
  if (pid_ <= 0 || collected_) return fail(errno_text(ECHILD));
  siginfo_t info{};
  if (retry_on_eintr(::waitid, P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0)
    return fail(errno_text(errno));
  collect();
  return exit_code_of(info);
}

Result<std::optional<uint32_t>> ChildProcess::ended() const {
  if (pid_ <= 0 || collected_) return fail(errno_text(ECHILD));
  siginfo_t info{};
  if (retry_on_eintr(::waitid, P_PID, static_cast<id_t>(pid_), &info,
                     WEXITED | WNOHANG | WNOWAIT) != 0)
    return fail(errno_text(errno));
  if (info.si_pid == 0) return std::optional<uint32_t>{};
  return std::optional<uint32_t>{exit_code_of(info)};
}

uint32_t current_process_id() { return static_cast<uint32_t>(::getpid()); }

}  // namespace orvane
