#include "xvfb_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace orvane::shell::test {

pid_t start_xvfb() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  // Made before the fork, so the child only execs: other threads may hold locks.
  const int out = dup(fds[1]);  // without O_CLOEXEC: the server writes its display here
  const std::string fd = std::to_string(out);
  pid_t pid = out < 0 ? -1 : fork();
  if (pid < 0) {
    if (out >= 0) close(out);
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    // The server must not outlive a process that dies.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
           "1280x1024x24", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out);
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  if (number.empty()) {
    stop_xvfb(pid);
    return -1;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return pid;
}

void stop_xvfb(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace orvane::shell::test
