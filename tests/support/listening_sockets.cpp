/*
 * Opens TCP sockets listening on a loopback address, in this process or in a forked child. The
 * child reports on a ready pipe whether it listens, then blocks reading a hold pipe whose write
 * end the parent keeps. The destructor closes that end, kills the child and reaps it.
 * listen_on_loopback serves both paths and uses only system calls because it runs in the forked
 * child.
 */
#include "support/listening_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace orvane::test {
namespace {

// Only system calls here: it also runs in a forked child of a threaded process.
int listen_on_loopback(int family, uint16_t port, uint16_t* bound_port) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (family == AF_INET6) {
    const int only = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    a->sin6_port = htons(port);
    length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a->sin_port = htons(port);
    length = sizeof *a;
  }
  auto* address = reinterpret_cast<sockaddr*>(&storage);
  // getsockname reads back the bound address, which gives the port the system chose when port is
  // 0.
  if (::bind(fd, address, length) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, address, &length) != 0) {
    ::close(fd);
    return -1;
  }
  *bound_port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                                         : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  return fd;
}

// The child must hold no socket of ours but the one it is meant to hold.
void close_all_except(int a, int b, int c) {
  // Sorts the three descriptors so the gaps between them can be closed as ranges; -1 entries fall
  // below 3 and are skipped. With 5, -1, 8, the ranges 3-4, 6-7 and 9 upward are closed, keeping
  // 0-2, 5 and 8.
  int keep[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      if (keep[j] < keep[i]) std::swap(keep[i], keep[j]);
    }
  }
  unsigned from = 3;
  for (const int fd : keep) {
    if (fd < static_cast<int>(from)) continue;
    if (static_cast<unsigned>(fd) > from) ::close_range(from, static_cast<unsigned>(fd) - 1, 0);
    from = static_cast<unsigned>(fd) + 1;
  }
  ::close_range(from, ~0U, 0);
}

}  // namespace

LocalListener::LocalListener(int family, uint16_t port) {
  uint16_t bound = 0;
  fd_ = listen_on_loopback(family, port, &bound);
  if (fd_ >= 0) port_ = bound;
}

LocalListener::~LocalListener() {
  if (fd_ >= 0) ::close(fd_);
}

ListeningChild::ListeningChild(int family, uint16_t port) { start(family, port, -1); }

ListeningChild::ListeningChild(int family, uint16_t port, uid_t user) {
  start(family, port, -1, static_cast<int>(user));
}

ListeningChild::ListeningChild(const LocalListener& inherited) { start(0, 0, inherited.fd()); }

// Groups and gid are dropped before the uid, since once the uid is no longer root the other two
// calls would be refused.
bool become_user(uid_t user) {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 &&
         ::setresuid(user, user, user) == 0;
}

void ListeningChild::start(int family, uint16_t port, int inherited_fd, int user) {
  int ready[2];
  int hold[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return;
  if (::pipe2(hold, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent ended before the death signal was set, the child would never be killed, so it
    // leaves at once.
    if (::getppid() != parent) ::_exit(1);
    close_all_except(ready[1], hold[0], inherited_fd);
    uint16_t bound = 0;
    const bool as_user = user < 0 || become_user(static_cast<uid_t>(user));
    // The child's own socket is never closed and stays listening until the child exits.
    const bool listening =
        as_user && (inherited_fd >= 0 || listen_on_loopback(family, port, &bound) >= 0);
    const char answer = listening ? 'y' : 'n';
    [[maybe_unused]] ssize_t ignored = ::write(ready[1], &answer, 1);
    char byte;
    // read answers 0 once every write end of the hold pipe is closed, which ends the child.
    while (::read(hold[0], &byte, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  hold_fd_ = hold[1];
  char answer = 'n';
  // A failed fork or a child that dies before answering leaves ok_ false.
  if (pid_ > 0 && ::read(ready[0], &answer, 1) == 1) ok_ = answer == 'y';
  ::close(ready[0]);
}

ListeningChild::~ListeningChild() {
  if (hold_fd_ >= 0) ::close(hold_fd_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

}  // namespace orvane::test
