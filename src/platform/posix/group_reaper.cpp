#include "platform/posix/group_reaper.h"
#include "platform/posix/eintr.h"
#include "platform/posix/fork_safety.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>

namespace orvane::posix {
namespace {

constexpr int kMaxGroups = 1024;

// The reaper's whole life, in the child of a fork: system calls only, no allocation. It reads
// "+group" and "-group" as 32-bit numbers until the other end closes, which happens when
// the program ends, however it ends; then it kills every group still named.
[[noreturn]] void reap_when_orphaned(int socket) {
  ::prctl(PR_SET_NAME, "orvane-reaper");
  // Signals meant for the program (a terminal's ^C, a stop of its service) must not end
  // the reaper before the program's own end has closed the socket.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2}) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(signal, &ignore, nullptr);
  }
  if (socket > 0) ::close_range(0, static_cast<unsigned>(socket - 1), 0);
  ::close_range(static_cast<unsigned>(socket + 1), ~0u, 0);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  static int32_t groups[kMaxGroups];
  int count = 0;
  int32_t value = 0;
  std::size_t have = 0;
  for (;;) {
    const ssize_t n =
        retry_on_eintr(::read, socket, reinterpret_cast<char*>(&value) + have, sizeof value - have);
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
    if (have < sizeof value) continue;
    have = 0;
    if (value > 0 && count < kMaxGroups) {
      groups[count++] = value;
    } else if (value < 0) {
      for (int i = 0; i < count; ++i) {
        if (groups[i] == -value) {
          groups[i] = groups[--count];
          break;
        }
      }
    }
  }
  for (int i = 0; i < count; ++i) ::kill(-groups[i], SIGKILL);
  ::_exit(0);
}

}  // namespace

GroupReaper::GroupReaper() {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  pid_t pid;
  {
    const AllSignalsBlocked blocked;
    pid = ::fork();
    if (pid == 0) reap_when_orphaned(pair[1]);
  }
  ::close(pair[1]);
  if (pid < 0) {
    ::close(pair[0]);
    return;
  }
  socket_ = pair[0];
}

void GroupReaper::send(int value) {
  if (socket_ < 0) return;
  const int32_t message = value;
  retry_on_eintr(::send, socket_, &message, sizeof message, MSG_NOSIGNAL);
}

void GroupReaper::watch(pid_t group) { send(static_cast<int>(group)); }
void GroupReaper::forget(pid_t group) { send(-static_cast<int>(group)); }

}  // namespace orvane::posix

namespace orvane {

void start_child_reaper() { (void)posix::group_reaper(); }

}  // namespace orvane

namespace orvane::posix {

GroupReaper& group_reaper() {
  // Never destroyed: children may still be collected while the process ends.
  static GroupReaper* const reaper = new GroupReaper;
  return *reaper;
}

}  // namespace orvane::posix
