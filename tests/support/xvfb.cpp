#include "support/xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "support/read_line.h"

namespace orvane::test {
namespace {

// Tests tell the server's process apart from the program's by this path.
constexpr const char* kProgram = "/usr/bin/Xvfb";

// By system call: glibc 2.36's <sys/pidfd.h> declares the pidfd calls without C linkage.
int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

Xvfb::Xvfb(const std::string& screen) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // Everything is made before the fork, so that the child only execs: other threads of the
  // test may hold locks.
  std::vector<std::string> args = {kProgram, "-displayfd", std::to_string(fds[1]),
                                   "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls from here to exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
    }
    // The server writes its display number here.
    ::fcntl(fds[1], F_SETFD, ::fcntl(fds[1], F_GETFD) & ~FD_CLOEXEC);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (devnull >= 0) ::close(devnull);
  ::close(fds[1]);
  std::string number;
  if (pid_ > 0) {
    // Nothing collects the server before this: the test collects only in its clean-up.
    pidfd_ = pidfd_open(pid_);
    number = read_line(fds[0], std::chrono::seconds(30));
  }
  ::close(fds[0]);
  if (number.empty()) {
    stop();
    return;
  }
  display_ = ":" + number;
}

Xvfb::~Xvfb() { stop(); }

void Xvfb::stop() {
  display_.clear();
  if (pid_ <= 0) return;
  // Through the pidfd only: a clean-up that collects every descendant may have collected the
  // server already, and its bare number may name another process since.
  const auto send = [&](int signal) {
    if (pidfd_ >= 0) {
      ::syscall(SYS_pidfd_send_signal, pidfd_, signal, nullptr, 0);
    } else {
      ::kill(pid_, signal);
    }
  };
  // Collected here or elsewhere within `timeout`.
  const auto ended = [&](std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      siginfo_t info{};
      const int r = pidfd_ >= 0
                        ? ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG)
                        : ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG);
      if (r < 0 || info.si_pid != 0) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  // Asked to end, the server removes its lock file and socket; one that does not is killed.
  send(SIGTERM);
  if (!ended(std::chrono::seconds(5))) {
    send(SIGKILL);
    ended(std::chrono::seconds(30));
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  pid_ = -1;
}

bool own_display_unless_set(std::optional<Xvfb>& server) {
  if (std::getenv("DISPLAY")) return true;
  server.emplace();
  if (!server->started()) return false;
  ::setenv("DISPLAY", server->display().c_str(), 1);
  return true;
}

}  // namespace orvane::test
