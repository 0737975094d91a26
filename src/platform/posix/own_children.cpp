#include "platform/own_children.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "platform/posix/eintr.h"
#include "platform/posix/fd.h"
#include "platform/posix/group_reaper.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kLookEvery = std::chrono::milliseconds(10);
// A process killed outright is gone within moments; one that is not (stuck in the kernel)
// is not waited for beyond this.
constexpr auto kAfterKill = std::chrono::seconds(2);

struct Entry {
  pid_t pid;
  pid_t parent;
  pid_t group;
  char state;
};

// The fields of /proc/PID/stat that matter here; false when the process is gone.
bool read_entry(const char* pid_text, Entry& entry) {
  const std::string path = std::string("/proc/") + pid_text + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const posix::Fd owned(fd);
  char buffer[512];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  if (n <= 0) return false;
  buffer[n] = '\0';
  // The name in parentheses may hold anything, parentheses and spaces included.
  const std::string text(buffer, static_cast<std::size_t>(n));
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return false;
  char state = '?';
  int parent = 0, group = 0;
  if (std::sscanf(text.c_str() + close + 2, "%c %d %d", &state, &parent, &group) != 3) return false;
  entry = {static_cast<pid_t>(std::atoi(pid_text)), parent, group, state};
  return true;
}

std::vector<Entry> all_processes() {
  std::vector<Entry> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  while (const dirent* item = ::readdir(proc)) {
    if (item->d_name[0] < '0' || item->d_name[0] > '9') continue;
    Entry entry{};
    if (read_entry(item->d_name, entry)) found.push_back(entry);
  }
  ::closedir(proc);
  return found;
}

// The process's own end of a socket pair has a peer without a name; the display's and the
// session bus's connections have named peers.
bool is_private_channel(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  if (address.ss_family != AF_UNIX || length > sizeof(sa_family_t)) return false;
  length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  return length <= sizeof(sa_family_t);
}

// Shut down rather than closed: the descriptor keeps its number, so a thread that still holds
// it cannot reach a file opened meanwhile under that number.
void hang_up_private_channels() {
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return;
  const int own = ::dirfd(fds);
  while (const dirent* item = ::readdir(fds)) {
    if (item->d_name[0] < '0' || item->d_name[0] > '9') continue;
    const int fd = std::atoi(item->d_name);
    if (fd > STDERR_FILENO && fd != own && is_private_channel(fd)) ::shutdown(fd, SHUT_RDWR);
  }
  ::closedir(fds);
}

// Collects every ended child; children outside the group (an ended print host, an installer
// that is done) as well, since nothing else will once the process has gone.
void collect_ended_children() {
  int status = 0;
  while (posix::retry_on_eintr(::waitpid, -1, &status, WNOHANG) > 0) {
  }
}

// A process of the group that has not ended; a number given to a process outside the group
// since is none of ours.
bool member_alive(pid_t pid, pid_t group) {
  Entry entry{};
  return read_entry(std::to_string(pid).c_str(), entry) && entry.group == group &&
         entry.state != 'Z' && entry.state != 'X';
}

// Every member seen so far: one whose parent ended before it is no longer below this process,
// but it is still of its group and still waited for.
using Members = std::set<pid_t>;

void remember(Members& members, const std::vector<pid_t>& pids) {
  members.insert(pids.begin(), pids.end());
}

bool wait_until_ended(Members& members, Clock::time_point deadline) {
  const pid_t group = ::getpgrp();
  for (;;) {
    remember(members, own_group_descendants());
    const bool none_left = std::none_of(members.begin(), members.end(),
                                        [&](pid_t pid) { return member_alive(pid, group); });
    // Collected after the look: a child that ended in between is a zombie by now.
    collect_ended_children();
    if (none_left) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kLookEvery);
  }
}

// The children of this process: what its threads' "children" files list, else every process
// whose parent it is. An ended child may be among them.
std::vector<pid_t> listed_children() {
  std::vector<pid_t> found;
  bool listed = false;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* task = ::readdir(tasks)) {
      if (task->d_name[0] < '0' || task->d_name[0] > '9') continue;
      const std::string path = std::string("/proc/self/task/") + task->d_name + "/children";
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      const posix::Fd owned(fd);
      listed = true;
      std::string text;
      char buffer[512];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) found.push_back(static_cast<pid_t>(std::atoi(text.c_str() + at)));
        at = end + 1;
      }
    }
    ::closedir(tasks);
  }
  if (listed) return found;
  const pid_t self = ::getpid();
  for (const Entry& entry : all_processes())
    if (entry.parent == self && entry.state != 'Z' && entry.state != 'X')
      found.push_back(entry.pid);
  return found;
}

// An ended child has no executable to read.
bool runs(pid_t pid, std::string_view program) {
  char target[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  if (n <= 0) return false;
  const std::string_view path(target, static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  return path.substr(slash == std::string_view::npos ? 0 : slash + 1) == program;
}

}  // namespace

std::vector<pid_t> own_children_running(std::string_view program) {
  std::vector<pid_t> found;
  for (const pid_t pid : listed_children())
    if (runs(pid, program)) found.push_back(pid);
  return found;
}

std::vector<pid_t> own_group_descendants() {
  const pid_t self = ::getpid();
  const pid_t group = ::getpgrp();
  std::multimap<pid_t, Entry> by_parent;
  for (const Entry& entry : all_processes()) by_parent.emplace(entry.parent, entry);
  std::vector<pid_t> found;
  std::vector<pid_t> parents{self};
  while (!parents.empty()) {
    const pid_t parent = parents.back();
    parents.pop_back();
    const auto [first, last] = by_parent.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      const Entry& child = it->second;
      if (child.group != group) continue;
      parents.push_back(child.pid);
      if (child.state != 'Z' && child.state != 'X') found.push_back(child.pid);
    }
  }
  return found;
}

void end_own_children(std::chrono::milliseconds grace) {
  // The reaper would otherwise take the hang-up for this process's death and end its group,
  // this process included.
  if (posix::GroupReaper* reaper = posix::started_group_reaper()) reaper->ending_cleanly();
  Members members;
  remember(members, own_group_descendants());
  hang_up_private_channels();
  if (wait_until_ended(members, Clock::now() + grace)) return;
  // A new child may appear while the others are killed (the loop of a program that still
  // runs starts another); each pass kills what is there.
  const pid_t group = ::getpgrp();
  const auto deadline = Clock::now() + kAfterKill;
  for (;;) {
    remember(members, own_group_descendants());
    for (const pid_t pid : members)
      if (member_alive(pid, group)) ::kill(pid, SIGKILL);
    if (wait_until_ended(members,
                         std::min(deadline, Clock::now() + std::chrono::milliseconds(100))))
      return;
    if (Clock::now() >= deadline) return;
  }
}

}  // namespace orvane
