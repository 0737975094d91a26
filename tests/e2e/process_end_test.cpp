// Whatever way the program takes out, the WebKit processes it started end before it does,
// a hung one included; and a restart is the same process again, with nothing left over from
// the one before: no zombie, no descriptor, the same name.

#include <dirent.h>
#include <signal.h>


#include "hung_till.h"
#include "terminal_test.h"

namespace e2e {
namespace {

using nlohmann::json;

// The descriptors a process holds open, each as its number and what it names.
std::vector<std::string> descriptors_of(pid_t pid) {
  std::vector<std::string> found;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = ::opendir(folder.c_str());
  if (!fds) return found;
  while (const dirent* item = ::readdir(fds)) {
    if (item->d_name[0] == '.') continue;
    std::error_code error;
    found.push_back(std::string(item->d_name) + " -> " +
                    fs::read_symlink(folder + "/" + item->d_name, error).string());
  }
  ::closedir(fds);
  return found;
}

// The children of `pid` that have ended and are not collected.
int zombies_of(pid_t pid) {
  int found = 0;
  for (pid_t child : descendants())
    if (state_in("/proc/" + std::to_string(child) + "/stat") == 'Z' &&
        read_text("/proc/" + std::to_string(child) + "/stat")
                .find(") Z " + std::to_string(pid) + " ") != std::string::npos)
      ++found;
  return found;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += "\n  " + line;
  return text;
}

// The terminal's page caught in a loop: its web process lives on and answers nothing.
class HungPage : public TerminalTest {
 protected:
  using TerminalTest::TerminalTest;

  void start_on_till(FakeShop& shop, bool as_root = false) {
    write_file(sandbox_.server_txt(), shop.origin() + "/till");
    start(as_root);
    ASSERT_TRUE(wait_window(kShopTitle)) << "the till page never showed";
  }
  // What the terminal started: every process of the program but the terminal itself.
  std::vector<pid_t> started_by_terminal() {
    std::vector<pid_t> found;
    for (pid_t pid : program_processes())
      if (pid != terminal_.pid()) found.push_back(pid);
    return found;
  }
};

TEST_F(HungPage, EveryWayOutEndsTheWebKitProcessesBeforeTheProgram) {
  FakeShop shop;
  const struct {
    const char* way;
    std::function<void()> take;
  } ways[] = {
      {"the window closed", [&] { x_.request_close(*x_.find(kShopTitle)); }},
      {"SIGTERM", [&] { ::kill(terminal_.pid(), SIGTERM); }},
      {"SIGINT", [&] { ::kill(terminal_.pid(), SIGINT); }},
      {"SIGHUP", [&] { ::kill(terminal_.pid(), SIGHUP); }},
      // The page sends the command and then hangs, before any answer could reach it.
      {"the page's Exit",
       [&] {
         shop.queue(
             {{"id", 1}, {"command", "terminal_exit"}, {"args", json::object()}, {"spin", true}});
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    start_on_till(shop);
    if (std::string(way.way) != "the page's Exit") hang_till(shop);
    const auto started = started_by_terminal();
    ASSERT_TRUE(holds_web_process(started)) << listed(started);

    way.take();
    ASSERT_EQ(terminal_.wait_exit(60s), std::optional<int>(0));
    EXPECT_TRUE(wait_until([&] { return still_alive(started).empty(); }, 2s, kLookEvery))
        << "left behind:\n"
        << listed(still_alive(started));
  }
  EXPECT_TRUE(sandbox_.log_has("terminal_exit: the user exited from the Home screen"));
}

// Killed outright, the terminal can end nothing itself: its reaper ends the print host's
// group and, since the terminal leads a process group of its own here (as a shell, a desktop
// session or a service manager start it), that group too, the hung web process among it.
TEST_F(HungPage, AKilledTerminalLeavesNoWebKitProcessBehind) {
  FakeShop shop;
  start_on_till(shop);
  ASSERT_EQ(::getpgid(terminal_.pid()), terminal_.pid());
  hang_till(shop);
  const auto started = started_by_terminal();
  ASSERT_TRUE(holds_web_process(started)) << listed(started);

  ::kill(terminal_.pid(), SIGKILL);
  ASSERT_EQ(terminal_.wait_exit(60s), std::optional<int>(128 + SIGKILL));
  EXPECT_TRUE(wait_until([&] { return still_alive(started).empty(); }, 2s, kLookEvery))
      << "left behind:\n"
      << listed(still_alive(started));
}

// Ctrl+Shift+S five times on a hung page: the same process id each time, the program's own
// name, nothing of the run before left over (zombies, descriptors, processes).
TEST_F(HungPage, ARestartKeepsTheProcessAndLeavesNothingOfTheRunBefore) {
  if (auto why = root_unavailable()) GTEST_SKIP() << *why;
  FakeShop shop;
  // The machine-wide file (root's) brings the program back to the same shop after each reset.
  write_file(sandbox_.machine_file(), shop.origin() + "/till");
  start_on_till(shop, true);
  const pid_t pid = terminal_.pid();
  const auto loads = [&] {
    int found = 0;
    for (const auto& seen : shop.observed())
      if (seen.is_object() && seen.contains("global")) ++found;
    return found;
  };
  ASSERT_TRUE(wait_until([&] { return loads() == 1; }, 60s, kLookEvery));
  const auto first_descriptors = descriptors_of(pid);

  for (int reset = 1; reset <= 5; ++reset) {
    SCOPED_TRACE("reset " + std::to_string(reset));
    hang_till(shop);
    const auto started = started_by_terminal();
    ASSERT_TRUE(holds_web_process(started)) << listed(started);
    const int cleared = sandbox_.log_lines("registration cleared (Ctrl+Shift+S)");
    // The hot key is taken right after the window is built; press until it has acted.
    ASSERT_TRUE(wait_until(
        [&] {
          x_.press("ctrl+shift+s");
          return wait_until(
              [&] { return sandbox_.log_lines("registration cleared (Ctrl+Shift+S)") > cleared; }, 3s,
              kLookEvery);
        },
        60s, kLookEvery));
    ASSERT_TRUE(wait_until([&] { return loads() == reset + 1; }, 60s, kLookEvery))
        << "no new start";
    ASSERT_TRUE(wait_window(kShopTitle));

    EXPECT_TRUE(terminal_.running());
    EXPECT_EQ(pid, terminal_.pid());
    EXPECT_EQ(read_text("/proc/" + std::to_string(pid) + "/comm"), "orvane-terminal\n");
    EXPECT_EQ(still_alive(started), std::vector<pid_t>{}) << listed(still_alive(started));
    EXPECT_EQ(zombies_of(pid), 0);
  }
  // The new image starts with what the first did; nothing held open by the ones before.
  const auto now = descriptors_of(pid);
  EXPECT_LE(now.size(), first_descriptors.size() + 2)
      << "first start:" << joined(first_descriptors) << "\nnow:" << joined(now);
}

}  // namespace
}  // namespace e2e
