// The children of the process group ended before the process ends: the ones that answer end
// on their own once hung up on, the others are killed, and what left the group stays.

#include "platform/own_children.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "support/files.h"
#include "support/wait.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool alive(pid_t pid) {
  const std::string stat = test::read_text("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  const auto close = stat.rfind(')');
  return close != std::string::npos && stat[close + 2] != 'Z';
}

bool listed(const std::vector<pid_t>& pids, pid_t pid) {
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// A child that reads its end of a socket pair and, once the other end is hung up, writes
// `marker` and ends.
pid_t polite_child(int channel, int other_end, const fs::path& marker) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(other_end);
    char byte;
    while (::read(channel, &byte, 1) > 0) {
    }
    test::write_text(marker, "ended on its own");
    _exit(0);
  }
  return pid;
}

// A child that ignores the hang-up and every signal it can; with `leave_group` it leads a
// group of its own; with `grandchild` it starts one more of its kind first.
pid_t stubborn_child(bool leave_group, bool grandchild) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (leave_group) ::setpgid(0, 0);
    ::signal(SIGTERM, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    if (grandchild && ::fork() == 0) {
      for (;;) ::pause();
    }
    for (;;) ::pause();
  }
  return pid;
}

TEST(OwnChildren, ThoseThatAnswerEndOnTheirOwnTheRestAreKilledAndWhatLeftTheGroupStays) {
  test::TempDir dir;
  const fs::path marker = dir.path() / "polite";
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const pid_t polite = polite_child(pair[1], pair[0], marker);
  ::close(pair[1]);
  const pid_t stubborn = stubborn_child(false, true);
  const pid_t apart = stubborn_child(true, false);
  ASSERT_TRUE(test::wait_until([&] { return ::getpgid(apart) == apart; }));
  // The grandchild is the only one below `stubborn`.
  ASSERT_TRUE(test::wait_until([&] { return own_group_descendants().size() == 3; }))
      << own_group_descendants().size();
  const auto before = own_group_descendants();
  EXPECT_TRUE(listed(before, polite));
  EXPECT_TRUE(listed(before, stubborn));
  EXPECT_FALSE(listed(before, apart)) << "a child of another group is no member";

  const auto started = std::chrono::steady_clock::now();
  end_own_children(500ms);
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(test::read_text(marker), "ended on its own");
  for (const pid_t pid : before) EXPECT_FALSE(alive(pid)) << pid;
  EXPECT_TRUE(own_group_descendants().empty());
  // The direct children are collected: none is left for a new image to inherit as a zombie.
  EXPECT_EQ(::waitpid(polite, nullptr, WNOHANG), -1);
  EXPECT_EQ(::waitpid(stubborn, nullptr, WNOHANG), -1);
  EXPECT_GE(took, 500ms) << "the stubborn child was given its grace";
  EXPECT_LT(took, 3s);

  EXPECT_TRUE(alive(apart)) << "the other group is not ours to end";
  ::close(pair[0]);
  ::kill(apart, SIGKILL);
  ::waitpid(apart, nullptr, 0);
}

TEST(OwnChildren, AChildIsFoundByItsProgramUntilItEnds) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_TRUE(test::wait_until([&] { return listed(own_children_running("sleep"), pid); }));
  EXPECT_FALSE(listed(own_children_running("sleeper"), pid));
  ::kill(pid, SIGKILL);
  // Ended but not collected: no longer running anything.
  ASSERT_TRUE(test::wait_until([&] { return !alive(pid); }));
  EXPECT_FALSE(listed(own_children_running("sleep"), pid));
  ::waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace orvane
