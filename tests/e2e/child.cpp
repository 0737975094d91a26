#include "child.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>

#include "support/files.h"

extern char** environ;

namespace e2e {
namespace {

// By system call: glibc 2.36's <sys/pidfd.h> declares these without C linkage.
int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
void pidfd_kill(int pidfd) { ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0); }

}  // namespace

Environment current_environment() {
  Environment env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return env;
}

Child Child::spawn(const SpawnOptions& options) {
  std::vector<std::string> env_text;
  for (const auto& [k, v] : options.env) env_text.push_back(k + "=" + v);
  std::vector<char*> argv;
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out = -1;
  if (options.output) {
    out = ::open(options.output->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

  Child child;
  child.pid_ = ::fork();
  if (child.pid_ == 0) {
    // Only async-signal-safe calls from here to exec. A test that dies takes its children
    // along.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    if (devnull >= 0) ::dup2(devnull, 0);
    if (options.stdout_pipe >= 0) {
      ::dup2(options.stdout_pipe, 1);
    } else if (out >= 0) {
      ::dup2(out, 1);
    }
    if (out >= 0) ::dup2(out, 2);
    if (options.keep_fd >= 0) {
      const int flags = ::fcntl(options.keep_fd, F_GETFD);
      ::fcntl(options.keep_fd, F_SETFD, flags & ~FD_CLOEXEC);
    }
    if (::chdir(options.working_dir.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (out >= 0) ::close(out);
  if (devnull >= 0) ::close(devnull);
  // Nothing collects the child before this: the test collects only in its clean-up.
  if (child.pid_ > 0) child.pidfd_ = pidfd_open(child.pid_);
  return child;
}

Child::Child(Child&& other) noexcept
    : pid_(other.pid_), pidfd_(other.pidfd_), status_(other.status_) {
  other.pid_ = -1;
  other.pidfd_ = -1;
}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    kill();
    if (pidfd_ >= 0) ::close(pidfd_);
    pid_ = other.pid_;
    pidfd_ = other.pidfd_;
    status_ = other.status_;
    other.pid_ = -1;
    other.pidfd_ = -1;
  }
  return *this;
}

Child::~Child() {
  kill();
  if (pidfd_ >= 0) ::close(pidfd_);
}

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
      status_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
      return status_;
    }
    // Collected elsewhere (the clean-up collects every descendant): it has ended.
    if (r < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool Child::running() { return pid_ > 0 && !wait_exit(std::chrono::milliseconds(0)); }

void Child::kill() {
  if (pid_ <= 0 || status_) return;
  if (pidfd_ >= 0) {
    pidfd_kill(pidfd_);
  } else {
    ::kill(pid_, SIGKILL);
  }
  wait_exit(std::chrono::seconds(30));
}

int run_to_end(const std::vector<std::string>& argv, const Environment& env,
               std::chrono::milliseconds timeout) {
  SpawnOptions options;
  options.argv = argv;
  options.env = env;
  Child child = Child::spawn(options);
  const auto code = child.wait_exit(timeout);
  return code ? *code : -1;
}

void become_subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

namespace {

std::optional<pid_t> parent_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("PPid:", 0) == 0) return static_cast<pid_t>(std::atoi(line.c_str() + 5));
  }
  return std::nullopt;
}

}  // namespace

char state_in(const std::string& stat_file) {
  std::ifstream in(stat_file);
  std::string text;
  std::getline(in, text);
  const auto close = text.rfind(')');
  return (close == std::string::npos || close + 2 >= text.size()) ? '?' : text[close + 2];
}

std::vector<pid_t> descendants() {
  std::map<pid_t, pid_t> parents;
  if (DIR* proc = ::opendir("/proc")) {
    while (const dirent* entry = ::readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
      if (pid <= 0) continue;
      if (auto parent = parent_of(pid)) parents[pid] = *parent;
    }
    ::closedir(proc);
  }
  std::set<pid_t> mine = {::getpid()};
  bool grew = true;
  while (grew) {
    grew = false;
    for (const auto& [pid, parent] : parents) {
      if (mine.count(parent) && !mine.count(pid)) {
        mine.insert(pid);
        grew = true;
      }
    }
  }
  mine.erase(::getpid());
  std::vector<pid_t> live;
  for (pid_t pid : mine)
    if (process_alive(pid)) live.push_back(pid);
  return live;
}

bool process_alive(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  const char state = state_in("/proc/" + std::to_string(pid) + "/stat");
  return state != 'Z' && state != 'X' && state != '?';
}

std::string command_line(pid_t pid) {
  std::string text = orvane::test::read_text("/proc/" + std::to_string(pid) + "/cmdline");
  for (char& c : text)
    if (c == '\0') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void kill_descendants() {
  for (int round = 0; round < 50; ++round) {
    const auto pids = descendants();
    // A descendant may end, be collected by its parent and its number go to a stranger
    // between the look and the signal: hold each process first, then look again.
    std::vector<std::pair<pid_t, int>> held;
    for (pid_t pid : pids) {
      const int fd = pidfd_open(pid);
      if (fd >= 0) held.emplace_back(pid, fd);
    }
    const auto still = descendants();
    for (const auto& [pid, fd] : held) {
      if (std::find(still.begin(), still.end(), pid) != still.end()) {
        pidfd_kill(fd);
      }
      ::close(fd);
    }
    // Collect whatever has ended, ours or adopted.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (pids.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace e2e
