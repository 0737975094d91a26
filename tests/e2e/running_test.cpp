// A running terminal: the paired print host, the connection monitor and the reset hot key.

#include <unistd.h>

#include <sstream>

#include "registration/registration.h"
#include "pairing.h"
#include "terminal_test.h"

namespace e2e {
namespace {

const std::string& kRecord = kPairingRecord;

class RunningTerminal : public TerminalTest {
 protected:
  void pair_with(const FakeShop& shop) { e2e::pair_with(sandbox_, shop); }
  fs::path host_run_file(int run, const std::string& kind) const {
    return e2e::host_run_file(sandbox_, run, kind);
  }
  pid_t host_pid(int run) const { return e2e::host_pid(sandbox_, run); }
};

TEST_F(RunningTerminal, APairedTerminalRunsThePrintHostUntilTheMainWindowCloses) {
  FakeShop shop;
  write_file(sandbox_.server_txt(), shop.url());
  pair_with(shop);
  start();

  const auto seen = wait_observation(shop);
  ASSERT_FALSE(seen.is_null());
  EXPECT_EQ(seen["global"]["registration"], kRecord);

  ASSERT_TRUE(wait_until([&] { return fs::exists(host_run_file(1, "stdin")); }, 60s, kLookEvery))
      << "the print host never read its launch record";
  const std::string expected = R"({"parentPid":)" + std::to_string(terminal_.pid()) +
                               R"(,"registration":)" + kRecord + R"(,"serverUrl":")" +
                               shop.origin() + R"(","shellVersion":")" + kVersion + "\"}\n";
  EXPECT_EQ(read_text(host_run_file(1, "stdin")), expected);
  const pid_t host = host_pid(1);
  ASSERT_GT(host, 0);
  EXPECT_TRUE(process_alive(host));

  ASSERT_TRUE(wait_window(kShopTitle));
  x_.request_close(*x_.find(kShopTitle));
  EXPECT_EQ(terminal_.wait_exit(60s), std::optional<int>(0));
  EXPECT_FALSE(process_alive(host));
  EXPECT_TRUE(sandbox_.log_has("host: print host stopped"));
  EXPECT_TRUE(wait_until([&] { return program_processes().empty(); }, 30s, kLookEvery))
      << "left behind: " << program_processes().size() << " processes";
}

TEST_F(RunningTerminal, AnUnpairedTerminalStartsNoPrintHost) {
  FakeShop shop;
  write_file(sandbox_.server_txt(), shop.url());
  start();
  const auto seen = wait_observation(shop);
  ASSERT_FALSE(seen.is_null());
  EXPECT_TRUE(seen["global"]["registration"].is_null());
  EXPECT_FALSE(fs::exists(host_run_file(1, "pid")));
}

TEST_F(RunningTerminal, ThreeFailedHealthChecksWarnOncePerOutage) {
  FakeShop shop;
  write_file(sandbox_.server_txt(), shop.url());
  start();
  ASSERT_FALSE(wait_observation(shop).is_null());

  shop.set("health=503");
  ASSERT_TRUE(wait_window("Connection lost", 240s));
  // Three more failed checks raise no second warning in the same outage.
  const int checks = shop.count("GET", "/api/health");
  ASSERT_TRUE(wait_until([&] { return shop.count("GET", "/api/health") >= checks + 3; }, 240s, kLookEvery));
  EXPECT_EQ(x_.count("Connection lost"), 1);
  EXPECT_TRUE(terminal_.running());
}

TEST_F(RunningTerminal, AChangedServerVersionIsLoggedAndChecksForAnUpdate) {
  FakeShop shop;
  write_file(sandbox_.server_txt(), shop.url());
  start();
  ASSERT_FALSE(wait_observation(shop).is_null());
  // An update check shows as a request for the manifest or, in a build without an updater
  // key, as the check's log line.
  const std::string manifest = "/api/terminal-update/latest.json";
  const auto checks = [&] {
    int lines = 0;
    std::istringstream log(sandbox_.debug_log());
    for (std::string line; std::getline(log, line);)
      if (line.find("] terminal update ") != std::string::npos) ++lines;
    return shop.count("GET", manifest) + lines;
  };
  // The first monitor cycle reads the version the change is compared with; the update task
  // has made its first check by then.
  ASSERT_TRUE(wait_until([&] { return shop.count("GET", "/api/version") >= 1; }, 120s, kLookEvery));
  ASSERT_TRUE(wait_until([&] { return checks() >= 1; }, 60s, kLookEvery));
  const int checks_before = checks();

  shop.set("version=1.1.0%2Bbuild.7");
  ASSERT_TRUE(wait_log("server version 1.0.0 -> 1.1.0; checking for a terminal update", 120s));
  EXPECT_TRUE(wait_until([&] { return checks() > checks_before; }, 60s, kLookEvery));
}

TEST_F(RunningTerminal, CtrlShiftSForgetsServerAndPairingAndStartsAgain) {
  if (auto why = root_unavailable()) GTEST_SKIP() << *why;
  FakeShop shop;
  // The machine-wide file (root's) brings the program back to the same shop after the reset.
  write_file(sandbox_.machine_file(), shop.url());
  write_file(sandbox_.server_txt(), shop.url());
  pair_with(shop);
  start(true);
  ASSERT_EQ(wait_observation(shop)["global"]["registration"], kRecord);
  ASSERT_TRUE(wait_until([&] { return fs::exists(host_run_file(1, "stdin")); }, 60s, kLookEvery));
  const pid_t host = host_pid(1);

  // The hot key is taken right after the window is built; press until it has acted.
  ASSERT_TRUE(wait_until([&] {
    x_.press("ctrl+shift+s");
    return wait_log("registration cleared (Ctrl+Shift+S)", 5s);
  }, 60s, kLookEvery));

  ASSERT_TRUE(wait_until([&] { return shop.observed().size() >= 2; }, 60s, kLookEvery)) << "no new start";
  const auto again = shop.observed()[1];
  EXPECT_TRUE(again["global"]["registration"].is_null());
  EXPECT_EQ(again["global"]["machine"], "E2E-TILL");
  EXPECT_FALSE(fs::exists(sandbox_.registration_dat()));
  EXPECT_FALSE(fs::exists(sandbox_.server_txt()));
  EXPECT_FALSE(process_alive(host));
  EXPECT_FALSE(fs::exists(host_run_file(2, "pid")));
  // The old grab of the hot key was released before the new start took it again.
  EXPECT_FALSE(sandbox_.log_has("could not register Ctrl+Shift+S"));
  EXPECT_TRUE(wait_until([&] {
    for (pid_t pid : program_processes())
      if (command_line(pid).rfind(sandbox_.terminal_exe().string(), 0) == 0) return true;
    return false;
  }, 10s, kLookEvery));
}

}  // namespace
}  // namespace e2e
