// The clean-up of the end-to-end tests collects every descendant at once; a child collected
// that way is never signalled again by its bare number, which may belong to a stranger by then.

#include "child.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace e2e {
namespace {

// A process of this test's own given exactly `number`, or -1. Choosing the number needs root.
pid_t process_numbered(pid_t number) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::ofstream("/proc/sys/kernel/ns_last_pid") << number - 1;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::pause();
      ::_exit(0);
    }
    if (pid == number) return pid;
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  return -1;
}

TEST(ChildCleanUp, AChildCollectedByTheCleanUpLeavesTheNextHolderOfItsNumberAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a process a chosen number needs root";
  SpawnOptions options;
  options.argv = {"/bin/sleep", "60"};
  Child child = Child::spawn(options);
  const pid_t number = child.pid();
  ASSERT_GT(number, 1);
  kill_descendants();  // as every test's clean-up does, before the fixture's members go

  const pid_t stranger = process_numbered(number);
  if (stranger < 0) GTEST_SKIP() << "another process took the number first";
  child.kill();
  EXPECT_TRUE(process_alive(stranger)) << "the stranger with the child's old number was killed";
  ::kill(stranger, SIGKILL);
  ::waitpid(stranger, nullptr, 0);
}

}  // namespace
}  // namespace e2e
