// orvane-reaper: ends the process groups of the terminal's children when the terminal ends,
// however it ends. The terminal starts it with one end of a socket pair as descriptor 3 and
// writes "+group" and "-group" there as 32-bit numbers; the other end closes when the
// terminal ends, killed outright or not, and the groups still named are then killed.
// A terminal killed outright cannot end its other children (WebKit's processes, a hung one
// among them): when it led a process group of its own, that group is killed too. This
// program stays in that group until then, so that no other process can have been given its
// number meanwhile.
//
// A program of its own, linking the C library only, rather than a fork of the terminal: a
// fork would keep the terminal's mappings and every page the dynamic linker dirtied for GTK
// and WebKit for as long as the terminal runs.

#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/reaper/reaper_protocol.h"

namespace {

using orvane::posix::reaper::kSocket;
constexpr int kMaxGroups = 1024;
constexpr int kIgnored[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2};

int32_t groups[kMaxGroups];

}  // namespace

int main() {
  struct stat status {};
  if (::fstat(kSocket, &status) != 0 || !S_ISSOCK(status.st_mode)) {
    static const char kUsage[] = "orvane-reaper: only orvane-terminal starts this program\n";
    (void)!::write(STDERR_FILENO, kUsage, sizeof kUsage - 1);
    return 2;
  }
  // Signals meant for the terminal (a console's ^C reaches the whole group, a stop of its
  // service) must not end the reaper before the terminal's own end has closed the socket.
  // The terminal starts this program with every signal blocked, so none arrives before this.
  for (const int signal : kIgnored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(signal, &ignore, nullptr);
  }
  // Nothing of the terminal's stays open here: an output pipe held by the reaper would keep
  // its reader waiting for an end.
  ::close_range(0, kSocket - 1, 0);
  ::close_range(kSocket + 1, ~0u, 0);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  // Only a group of the terminal's own: a group it shares with whoever started it is not its
  // to end.
  const pid_t terminal = ::getppid();
  const bool own_group = ::getpgrp() == terminal;
  bool ending_cleanly = false;

  int count = 0;
  int32_t value = 0;
  unsigned have = 0;
  for (;;) {
    const ssize_t n = ::read(kSocket, reinterpret_cast<char*>(&value) + have, sizeof value - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<unsigned>(n);
    if (have < sizeof value) continue;
    have = 0;
    if (value == orvane::posix::reaper::kEndingCleanly) {
      ending_cleanly = true;
    } else if (value > 0 && count < kMaxGroups) {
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
  if (own_group && !ending_cleanly) ::kill(-terminal, SIGKILL);  // this program too
  return 0;
}
