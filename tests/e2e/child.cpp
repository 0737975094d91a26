/*
 * Finds the live descendants of this process through /proc and kills them in rounds. descendants()
 * reads each numeric /proc entry's PPid once into a pid-to-parent map. It then grows a set outward
 * from getpid() and drops any process whose stat state marks it as ended. kill_descendants repeats
 * a cycle: look, hold each pid with a pidfd, look again, signal only held pids still present, and
 * reap. It pauses 50 ms between rounds.
 */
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
#include <map>
#include <set>
#include <thread>

#include "support/files.h"

namespace e2e {
namespace {

// By system call: glibc 2.36's <sys/pidfd.h> declares these without C linkage.
int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
// The signal goes to the process the pidfd holds, even if its number has been reused since. A
// failure, such as the process having already ended, is ignored.
void pidfd_kill(int pidfd) { ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0); }

}  // namespace

void become_subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

namespace {

std::optional<pid_t> parent_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // rfind at position 0 is a prefix test, and atoi skips the whitespace after "PPid:". A process
    // that ends before its status is read gives an empty stream and nullopt.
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
  // The command name in parentheses may itself hold ')' or spaces, so the last ')' is used. For
  // "12 (a) b) S 1" the state is text[close + 2], 'S'.
  return (close == std::string::npos || close + 2 >= text.size()) ? '?' : text[close + 2];
}

std::vector<pid_t> descendants() {
  std::map<pid_t, pid_t> parents;
  if (DIR* proc = ::opendir("/proc")) {
    while (const dirent* entry = ::readdir(proc)) {
      // Entries such as "self" or "sys" give 0 from atoi and are skipped.
      const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
      if (pid <= 0) continue;
      if (auto parent = parent_of(pid)) parents[pid] = *parent;
    }
    ::closedir(proc);
  }
  std::set<pid_t> mine = {::getpid()};
  bool grew = true;
  // Passes repeat because the map is ordered by pid, not by ancestry. A child numbered below its
  // parent joins only on a later pass.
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
    // Ends only after a round that saw no descendants, so every round that signalled is followed
    // by another look; at most 50 rounds.
    if (pids.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace e2e
