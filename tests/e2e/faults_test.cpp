// The terminal under faults: every way out leaves no print host behind, whatever the host
// does with its signals, and a FIFO in place of server.txt does not hold up the start.

#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <iostream>
#include <tuple>

#include "host_test_env.h"
#include "registration/registration.h"
#include "pairing.h"
#include "terminal_test.h"

namespace e2e {
namespace {

enum class WayOut { WindowClose, TerminalExit, SigTerm, SigInt, SigHup, SigKill };

std::string name_of(WayOut way) {
  switch (way) {
    case WayOut::WindowClose: return "WindowClose";
    case WayOut::TerminalExit: return "TerminalExit";
    case WayOut::SigTerm: return "SIGTERM";
    case WayOut::SigInt: return "SIGINT";
    case WayOut::SigHup: return "SIGHUP";
    case WayOut::SigKill: return "SIGKILL";
  }
  return "?";
}

// The stand-in host's misbehaviours (its plan lines).
const std::string kHangs = "hang-hard";
const std::string kIgnoresSigterm = "ignore-term";
const std::string kForksAHelper = "fork-helper";

std::string mode_name(const std::string& mode) {
  if (mode == kHangs) return "HostHangs";
  if (mode == kIgnoresSigterm) return "HostIgnoresSigterm";
  return "HostForksAHelper";
}

class WaysOut : public TerminalTest,
                public testing::WithParamInterface<std::tuple<WayOut, std::string>> {
 protected:
  WaysOut() {
    // Every process started from the terminal carries this; the count of those running the
    // print host's program is the count of print host processes.
    marker_ = "ORVANE_E2E_FAULT_MARK=" + sandbox_.root().filename().string();
    sandbox_.env()["ORVANE_E2E_FAULT_MARK"] = sandbox_.root().filename().string();
  }
  std::size_t host_processes() const {
    return orvane::test::processes_with_environment(marker_, sandbox_.host_exe()).size();
  }
  fs::path host_file(const std::string& name) const { return sandbox_.root() / "app" / name; }

  std::string marker_;
};

TEST_P(WaysOut, LeaveNoPrintHostProcess) {
  const auto [way, mode] = GetParam();
  FakeShop shop;
  // The till page carries out the actions queued for it, terminal_exit among them.
  write_file(sandbox_.server_txt(),
             way == WayOut::TerminalExit ? shop.origin() + "/till" : shop.url());
  pair_with(sandbox_, shop);
  write_file(host_file("plan.txt"), mode + "\n");
  start();

  ASSERT_TRUE(wait_until([&] { return fs::exists(host_file("run-1.pid")); }, 60s, kLookEvery))
      << "the print host never started";
  const std::size_t expected = mode == kForksAHelper ? 2 : 1;
  ASSERT_TRUE(wait_until([&] { return host_processes() == expected; }, 30s, kLookEvery))
      << host_processes() << " print host processes";
  ASSERT_TRUE(wait_window(kShopTitle));

  std::optional<int> expected_code = 0;
  switch (way) {
    case WayOut::WindowClose: x_.request_close(*x_.find(kShopTitle)); break;
    case WayOut::SigTerm: ::kill(terminal_.pid(), SIGTERM); break;
    case WayOut::SigInt: ::kill(terminal_.pid(), SIGINT); break;
    case WayOut::SigHup: ::kill(terminal_.pid(), SIGHUP); break;
    case WayOut::SigKill:
      ::kill(terminal_.pid(), SIGKILL);
      expected_code = 128 + SIGKILL;
      break;
    case WayOut::TerminalExit:
      shop.queue({{"id", 1}, {"command", "terminal_exit"}, {"args", nlohmann::json::object()}});
      break;
  }
  EXPECT_EQ(terminal_.wait_exit(60s), expected_code);
  if (way != WayOut::SigKill) {
    EXPECT_TRUE(sandbox_.log_has("host: print host stopped"));
  }
  if (way == WayOut::TerminalExit) {
    EXPECT_TRUE(sandbox_.log_has("] terminal_exit: the user exited from the Home screen\n"));
  }
  const bool none_left = wait_until([&] { return host_processes() == 0; }, 30s, kLookEvery);
  std::cout << "orphans after " << name_of(way) << " with " << mode_name(mode) << ": "
            << host_processes() << "\n";
  EXPECT_TRUE(none_left) << host_processes() << " print host processes left";
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayTimesEveryHost, WaysOut,
    testing::Combine(testing::Values(WayOut::WindowClose, WayOut::TerminalExit, WayOut::SigTerm,
                                     WayOut::SigInt, WayOut::SigHup, WayOut::SigKill),
                     testing::Values(kHangs, kIgnoresSigterm, kForksAHelper)),
    [](const auto& info) {
      return name_of(std::get<0>(info.param)) + "_" + mode_name(std::get<1>(info.param));
    });

using FaultyFiles = TerminalTest;

// A FIFO named server.txt would block a plain open for ever; it counts as no address.
TEST_F(FaultyFiles, AFifoInPlaceOfServerTxtStartsAsNoAddress) {
  fs::create_directories(sandbox_.user_dir());
  ASSERT_EQ(::mkfifo(sandbox_.server_txt().c_str(), 0600), 0);
  start();
  EXPECT_TRUE(wait_window(kSetupTitle)) << "no setup window";
  EXPECT_TRUE(fs::is_fifo(sandbox_.server_txt()));
  EXPECT_TRUE(terminal_.running());
}

// An installation whose reaper cannot be started still runs the till, and debug.log names the
// reaper's path and the system's reason once: the guarantee for a killed terminal is gone.
TEST_F(FaultyFiles, AReaperThatCannotStartIsNamedInDebugLog) {
  FakeShop shop;
  write_file(sandbox_.server_txt(), shop.url());
  const fs::path reaper = sandbox_.terminal_exe().parent_path() / "orvane-reaper";
  const struct {
    const char* fault;
    std::function<void()> make;
    const char* reason;
  } faults[] = {
      {"missing", [&] { fs::remove(reaper); }, "No such file or directory"},
      {"not executable",
       [&] { fs::permissions(reaper, fs::perms::owner_read | fs::perms::owner_write); },
       "Permission denied"},
      {"no program", [&] { write_file(reaper, "not a program\n"); fs::permissions(reaper, fs::perms::owner_all); },
       "Exec format error"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.fault);
    fs::remove_all(reaper);
    fs::copy_file(E2E_REAPER_EXE, reaper);
    f.make();
    fs::remove(sandbox_.debug_log_path());
    start();
    ASSERT_TRUE(wait_window(kShopTitle)) << "the till did not start";
    const std::string line = "] cannot start the reaper " + reaper.string() + ": " + f.reason +
                             "; the print host may outlive a terminal that is killed outright\n";
    EXPECT_TRUE(sandbox_.log_has(line)) << sandbox_.debug_log();
    x_.request_close(*x_.find(kShopTitle));
    EXPECT_EQ(terminal_.wait_exit(60s), std::optional<int>(0));
  }
  // A working reaper says nothing.
  fs::remove_all(reaper);
  fs::copy_file(E2E_REAPER_EXE, reaper);
  fs::remove(sandbox_.debug_log_path());
  start();
  ASSERT_TRUE(wait_window(kShopTitle));
  EXPECT_FALSE(sandbox_.log_has("reaper")) << sandbox_.debug_log();
}

}  // namespace
}  // namespace e2e
