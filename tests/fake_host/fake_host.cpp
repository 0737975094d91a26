// A stand-in for the print host. Each run, in its working folder:
//   run-<n>.pid    its process id
//   run-<n>.info   what it was started with (arguments, folder, signals, descriptors, env)
//   run-<n>.stdin  every byte of its standard input, written once input has ended
// and then does what line <n> of plan.txt says (the last line once the plan runs out; "hang"
// without a plan): an exit code, "hang" (until killed), "signal <number>", or "refuse-input"
// (closes its standard input at once, unread, writes no run-<n>.stdin and hangs).
// A hanging run leaves as soon as its parent is gone, so no test leaves it behind. The
// misbehaving ones do not, as a real print host might not:
//   "hang-hard"    hangs until killed, whatever becomes of its parent
//   "ignore-term"  the same, ignoring SIGTERM, SIGINT and SIGHUP
//   "fork-helper"  starts a helper process (its pid in run-<n>.helper) that hangs like
//                  "ignore-term", and hangs so itself
//   "flood"        writes lines to its standard output without end
//   "report"       exits with 0 once it has written its .pid and .info files
// The plan's line may also come from the environment variable ORVANE_FAKE_HOST_PLAN.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_all(int fd) {
  std::string data;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return data;
    data.append(buffer, static_cast<size_t>(n));
  }
}

void write_file(const std::string& name, const std::string& content) {
  const std::string part = name + ".part";
  {
    std::ofstream out(part, std::ios::binary);
    out << content;
  }
  std::rename(part.c_str(), name.c_str());
}

int claim_run_number() {
  for (int n = 1;; ++n) {
    const std::string name = "run-" + std::to_string(n) + ".claim";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return n;
    }
  }
}

std::string open_descriptors() {
  std::string list;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return "?";
  std::vector<int> fds;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != dirfd(dir)) fds.push_back(fd);
  }
  closedir(dir);
  std::sort(fds.begin(), fds.end());
  for (int fd : fds) list += (list.empty() ? "" : ",") + std::to_string(fd);
  return list;
}

std::string plan_line(int run) {
  if (const char* forced = std::getenv("ORVANE_FAKE_HOST_PLAN"); forced && *forced) return forced;
  std::ifstream plan("plan.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(plan, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  if (lines.empty()) return "hang";
  return lines[std::min<size_t>(static_cast<size_t>(run), lines.size()) - 1];
}

[[noreturn]] void hang_for_ever() {
  for (;;) pause();
}

void ignore_stop_requests() {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) signal(number, SIG_IGN);
}

[[noreturn]] void flood() {
  const std::string line(127, 'f');
  const std::string text = line + "\n";
  for (;;) {
    if (write(STDOUT_FILENO, text.data(), text.size()) < 0) hang_for_ever();
  }
}

}  // namespace

int main(int argc, char**) {
  const pid_t parent = getppid();
  const int run = claim_run_number();
  const std::string prefix = "run-" + std::to_string(run);

  struct sigaction pipe_action {};
  sigaction(SIGPIPE, nullptr, &pipe_action);
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  bool any_blocked = false;
  for (int s = 1; s < 32; ++s) any_blocked = any_blocked || sigismember(&mask, s) == 1;
  char cwd[4096] = "";
  if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  const char* probe = std::getenv("ORVANE_FAKE_HOST_PROBE");

  std::ostringstream info;
  info << "arguments=" << argc - 1 << "\n"
       << "folder=" << cwd << "\n"
       << "sigpipe=" << (pipe_action.sa_handler == SIG_DFL ? "default" : "changed") << "\n"
       << "blocked=" << (any_blocked ? "some" : "none") << "\n"
       << "descriptors=" << open_descriptors() << "\n"
       << "probe=" << (probe ? probe : "") << "\n";
  write_file(prefix + ".info", info.str());
  write_file(prefix + ".pid", std::to_string(getpid()));

  const std::string action = plan_line(run);
  if (action == "report") return 0;

  std::printf("fake host run %d on stdout\n", run);
  std::fflush(stdout);
  std::fprintf(stderr, "fake host run %d on stderr\n", run);

  if (action == "refuse-input") {
    // Closes its input unread, so the writer's end of the pipe breaks.
    close(STDIN_FILENO);
    while (getppid() == parent) usleep(20'000);
    return 98;
  }
  write_file(prefix + ".stdin", read_all(STDIN_FILENO));

  if (action.rfind("signal ", 0) == 0) {
    const int number = std::atoi(action.c_str() + 7);
    signal(number, SIG_DFL);
    raise(number);
    return 99;
  }
  if (action == "hang-hard") hang_for_ever();
  if (action == "ignore-term") {
    ignore_stop_requests();
    hang_for_ever();
  }
  if (action == "fork-helper") {
    ignore_stop_requests();
    const pid_t helper = fork();
    if (helper == 0) hang_for_ever();
    write_file(prefix + ".helper", std::to_string(helper));
    hang_for_ever();
  }
  if (action == "flood") flood();
  if (action == "hang") {
    while (getppid() == parent) usleep(20'000);
    return 98;
  }
  return std::atoi(action.c_str());
}
