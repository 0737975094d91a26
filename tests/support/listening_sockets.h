#pragma once
// Real listening sockets for the listener and discovery tests: one in this process, or one
// held by a child process.

#include <sys/types.h>

#include <cstdint>

namespace orvane::test {

// A TCP socket listening on the loopback address of `family` (AF_INET or AF_INET6, the latter
// IPv6-only); port 0 picks a free port. ok() tells whether it listens.
class LocalListener {
 public:
  LocalListener(int family, uint16_t port);
  ~LocalListener();
  LocalListener(const LocalListener&) = delete;
  LocalListener& operator=(const LocalListener&) = delete;
  bool ok() const { return port_ != 0; }
  uint16_t port() const { return port_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A child process that listens like LocalListener until this object goes away (it is killed
// and reaped then; it also ends by itself when this process ends).
class ListeningChild {
 public:
  ListeningChild(int family, uint16_t port);
  // One that runs as `user` (which needs root) before it listens.
  ListeningChild(int family, uint16_t port, uid_t user);
  // A child that holds the given socket of ours, inherited, instead of a socket of its own.
  explicit ListeningChild(const LocalListener& inherited);
  ~ListeningChild();
  ListeningChild(const ListeningChild&) = delete;
  ListeningChild& operator=(const ListeningChild&) = delete;
  bool ok() const { return ok_; }
  pid_t pid() const { return pid_; }

 private:
  void start(int family, uint16_t port, int inherited_fd, int user = -1);
  pid_t pid_ = -1;
  int hold_fd_ = -1;  // the child runs until it reads the end of this pipe
  bool ok_ = false;
};

// Gives up root for `user` (groups too), for good; false when the system refuses.
bool become_user(uid_t user);

}  // namespace orvane::test
