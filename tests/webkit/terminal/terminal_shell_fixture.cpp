#include "terminal_shell_fixture.h"

#include <fcntl.h>
#include <unistd.h>

namespace orvane::test {
namespace {

const auto* const display_environment = testing::AddGlobalTestEnvironment(new Display);

}  // namespace

void remove_when_this_process_ends(const fs::path& dir) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const pid_t helper = ::fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    ::dup2(fds[0], 0);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::close_range(3, ~0U, 0);
    // Its own session, so that a signal to the test's process group spares it.
    ::setsid();
    ::execl("/bin/sh", "sh", "-c", "cat; rm -rf -- \"$0\"; sleep 2; rm -rf -- \"$0\"",
            dir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[0]);  // the write end stays open, close-on-exec, until this process ends
}

}  // namespace orvane::test
