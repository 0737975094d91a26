/*
 * Starts child processes from a prepared argument list and environment, then signals, collects and
 * reads them through the Child handle. spawn builds every exec buffer before fork, connects stdin
 * to /dev/null and stdout and stderr to a pipe or an output file, and opens a pidfd for the new
 * child. wait_exit is the one place that collects the child, caching its code in status_; kill and
 * terminate check status_, so a child whose code is cached is not signalled again. release, run by
 * the destructor and by move assignment, kills a running child and closes the pidfd and the pipe.
 */
#include "support/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

extern char** environ;

namespace orvane::test {
namespace {

// By system call: glibc 2.36's <sys/pidfd.h> declares these without C linkage.
int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
void pidfd_signal(int pidfd, int signal) {
  ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

}  // namespace

// Splits each entry at its first '=', so "A=b=c" gives A the value "b=c"; entries with no '=' are
// dropped, and changes are applied afterwards, a null value erasing the name.
Environment current_environment(const EnvironmentChanges& changes) {
  Environment env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  return env;
}

Child Child::spawn(const SpawnOptions& options) {
  // Everything is made before the fork: the child of a threaded process may only exec.
  std::vector<std::string> env_text;
  // envp points into env_text's strings, so env_text must stay alive until execve.
  for (const auto& [k, v] : options.env) env_text.push_back(k + "=" + v);
  std::vector<char*> argv;
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out = -1;
  if (options.output) {
    // Opened for appending, so several children can log to one file; a new file is created with
    // mode 0600 before the umask.
    out = ::open(options.output->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int pipe_fds[2] = {-1, -1};
  // When the pipe cannot be made, both ends become -1 and stdout falls back to the output file.
  if (options.stdout_to_pipe && ::pipe2(pipe_fds, O_CLOEXEC) != 0) pipe_fds[0] = pipe_fds[1] = -1;

  Child child;
  // A failed fork leaves pid_ at -1, which valid() reports and which kill, terminate and wait_exit
  // check.
  child.pid_ = ::fork();
  if (child.pid_ == 0) {
    // Only async-signal-safe calls from here to exec. A test that dies takes its children
    // along.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::setpgid(0, 0);
    // The mask of the forking thread survives exec, so it is cleared to give the program default
    // signal delivery.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    if (devnull >= 0) ::dup2(devnull, 0);
    if (pipe_fds[1] >= 0) {
      ::dup2(pipe_fds[1], 1);
    } else if (out >= 0) {
      ::dup2(out, 1);
    }
    if (out >= 0) ::dup2(out, 2);
    // Exit 126 for a bad working folder and 127 for a failed exec tell the two cases apart through
    // wait_exit.
    if (::chdir(options.working_dir.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (out >= 0) ::close(out);
  if (devnull >= 0) ::close(devnull);
  // The parent's write end must close, or read_line would never see the end of the pipe after the
  // child ends.
  if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
  child.out_ = pipe_fds[0];
  // Nothing collects the child before this: the test collects only in its clean-up.
  if (child.pid_ > 0) child.pidfd_ = pidfd_open(child.pid_);
  return child;
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      out_(std::exchange(other.out_, -1)),
      buffered_(std::move(other.buffered_)),
      status_(other.status_) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    out_ = std::exchange(other.out_, -1);
    buffered_ = std::move(other.buffered_);
    status_ = other.status_;
  }
  return *this;
}

Child::~Child() { release(); }

void Child::release() {
  kill();
  if (pidfd_ >= 0) ::close(pidfd_);
  if (out_ >= 0) ::close(out_);
  pidfd_ = -1;
  out_ = -1;
}

// Polls with WNOHANG every 20 ms until the deadline; a zero timeout checks once.
std::optional<int> Child::wait_exit(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    siginfo_t info{};
    const int r = pidfd_ >= 0
                      ? ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG)
                      : ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG);
    if (r == 0 && info.si_pid != 0) {
      // A child ended by SIGKILL (9) gives 128 + 9 = 137; a normal exit gives its own code.
      status_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
      return status_;
    }
    // Collected elsewhere (a clean-up that collects every descendant): it has ended.
    if (r < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool Child::running() { return pid_ > 0 && !wait_exit(std::chrono::milliseconds(0)); }

void Child::signal(int number) {
  if (pidfd_ >= 0) {
    pidfd_signal(pidfd_, number);
  } else {
    ::kill(pid_, number);
  }
}

void Child::kill() {
  if (pid_ <= 0 || status_) return;
  signal(SIGKILL);
  wait_exit(std::chrono::seconds(30));
}

void Child::terminate(std::chrono::milliseconds grace) {
  if (pid_ <= 0 || status_) return;
  signal(SIGTERM);
  if (!wait_exit(grace)) kill();
}

std::string Child::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Reads 256-byte chunks until a line feed is buffered, the deadline passes, or the pipe ends or
  // fails; an interrupted poll or read is retried.
  while (out_ >= 0 && buffered_.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char chunk[256];
    const ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
  const auto end = buffered_.find('\n');
  std::string line = buffered_.substr(0, end);
  // With "ab", a line feed and "cd" buffered, the line is "ab" and "cd" stays; with no line feed
  // the whole buffer is returned and erase(0, npos) empties it.
  buffered_.erase(0, end == std::string::npos ? end : end + 1);
  return line;
}

int run_to_end(const std::vector<std::string>& argv, const Environment& env,
               std::chrono::milliseconds timeout) {
  // The child is killed and collected when it goes out of scope, including after a timeout.
  Child child = Child::spawn({.argv = argv, .env = env});
  const auto code = child.wait_exit(timeout);
  return code ? *code : -1;
}

}  // namespace orvane::test
