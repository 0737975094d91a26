#pragma once
// The fixture of every end-to-end test: a private X server and sandbox, the program started
// from its copy, and a clean-up that leaves no process behind.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "child.h"
#include "process_report.h"
#include "sandbox.h"
#include "shop.h"
#include "xserver.h"

namespace e2e {

using namespace std::chrono_literals;

inline const std::string kVersion = E2E_VERSION;
inline const std::string kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/128.0.0.0 Safari/537.36 Edg/128.0.0.0 OrvaneTerminal/" + kVersion;
inline const std::string kSetupTitle = "Orvane \u2014 Server Setup";
inline const std::string kSplashTitle = "Orvane";
// The fixture page's own title, which the main window takes over.
inline const std::string kShopTitle = "Fake Shop";

class TerminalTest : public testing::Test {
 protected:
  // `program`: the build of the program that the test runs.
  explicit TerminalTest(const fs::path& program = E2E_TERMINAL_EXE)
      : sandbox_(x_.display(), program) {
    become_subreaper();
  }

  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "---- debug.log\n" << sandbox_.debug_log() << "---- terminal output\n"
                << read_text(sandbox_.terminal_output()) << "---- windows\n";
      for (const auto& w : x_.windows()) std::cerr << "  " << w.title << "\n";
      std::cerr << "---- processes\n"
                << process_report(terminal_.pid(), terminal_.wait_exit(0ms));
      std::cerr << "---- sandbox kept at " << sandbox_.root() << "\n";
    }
    x_.disconnect();
    kill_descendants();
  }

  // With `as_root` the program sees the test's files as root's (see Sandbox::start_terminal).
  void start(bool as_root = false, const std::vector<std::string>& args = {}) {
    terminal_ = sandbox_.start_terminal(as_root, args);
  }

  bool wait_window(const std::string& title, std::chrono::milliseconds timeout = 60s) {
    return wait_until([&] { return x_.find(title).has_value(); }, timeout, kLookEvery);
  }
  bool wait_log(const std::string& text, std::chrono::milliseconds timeout = 60s) {
    return wait_until([&] { return sandbox_.log_has(text); }, timeout, kLookEvery);
  }
  // Waits until the fixture page has reported what it saw, and answers its first report.
  nlohmann::json wait_observation(FakeShop& shop, std::chrono::milliseconds timeout = 60s) {
    nlohmann::json seen;
    wait_until([&] {
      const auto all = shop.observed();
      if (all.empty()) return false;
      seen = all[0];
      return true;
    }, timeout, kLookEvery);
    return seen;
  }
  // The processes that belong to the program: every descendant but the X server and shops.
  std::vector<pid_t> program_processes() {
    std::vector<pid_t> found;
    for (pid_t pid : descendants()) {
      const auto cmd = command_line(pid);
      if (cmd.rfind("/usr/bin/Xvfb", 0) == 0 || cmd.rfind(E2E_FAKE_SHOP_EXE, 0) == 0) continue;
      found.push_back(pid);
    }
    return found;
  }

  XServer x_;
  Sandbox sandbox_;
  Child terminal_;
};

}  // namespace e2e
