#pragma once
// The terminal on the real window shell, without its command handler, under a private X
// server: an application with a terminal state of its own, the dialogs of a person or of a
// plan, and a test server standing in for the shop.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display_environment.h"
#include "shell/app.h"
#include "shell/dialogs.h"
#include "shell/gtk/test_probe/testing.h"
#include "shell/shortcut.h"
#include "support/files.h"
#include "support/private_home.h"
#include "support/terminal_app.h"
#include "support/test_http_server.h"
#include "terminal/terminal_state.h"

namespace orvane::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One X server for the whole test program (registered once in the fixture's own file); each
// case runs in a process of its own.
using Display = e2e::DisplayEnvironment;

// The connection monitor has no stop and the web processes end after the test, so both may
// still write into the test's folder after its teardown (debug.log, the cache). A helper
// removes the folder once this process and everything that shares the pipe has ended.
void remove_when_this_process_ends(const fs::path& dir);

inline const std::string kPage = "<!doctype html><title>Shop</title><p>shop</p>";

// Stands in for the person at the terminal: records every message dialog and gives the
// planned answers in turn, then "Exit".
class AnsweringDialogs : public shell::DialogFacility {
 public:
  struct Shown {
    std::string title, text, first, second;
    bool operator==(const Shown&) const = default;
    friend void PrintTo(const Shown& d, std::ostream* os) {
      *os << '"' << d.title << "\" \"" << d.text << "\" [" << d.first << "|" << d.second << "]";
    }
  };

  explicit AnsweringDialogs(std::deque<shell::MessageAnswer> answers) : answers_(std::move(answers)) {}
  shell::MessageAnswer warning(std::string title, std::string text, std::string first,
                               std::string second) override {
    shown.push_back({std::move(title), std::move(text), std::move(first), std::move(second)});
    if (answers_.empty()) return shell::MessageAnswer::Other;
    const auto answer = answers_.front();
    answers_.pop_front();
    if (on_answer) on_answer();
    return answer;
  }
  std::optional<std::string> save_file(std::string) override { return std::nullopt; }

  std::vector<Shown> shown;
  std::function<void()> on_answer;  // before a planned answer is given

 private:
  std::deque<shell::MessageAnswer> answers_;
};

class TerminalShellTest : public testing::Test {
 protected:
  void SetUp() override {
    remove_when_this_process_ends(root_);
    server_.route("/", Reply{.status = 200, .headers = {{"Content-Type", "text/html"}}, .body = kPage});
    server_.route("/api/health", Reply::text(204, ""));

    shell::AppBuilder builder;
    if (dialogs_) {
      builder.facility(dialogs_);
    } else {
      builder.facility(shell::make_dialog_facility());
    }
    builder.facility(shell::make_global_shortcut_facility());
    builder.facility(state_);
    app_ = start_terminal_app(builder, [this](const shell::AppHandle&, const shell::RunEvent& event) {
      if (event.kind == shell::RunEventKind::ExitRequested) exit_requests_.push_back(event.exit_code);
    });
    ASSERT_TRUE(app_);
  }

  shell::AppHandle handle() const { return app_->handle(); }
  // The shell ends the program once its last window is gone; a test that closes windows
  // keeps this one open meanwhile.
  void keep_running() {
    ASSERT_TRUE(shell::WindowBuilder(handle(), "keeper", shell::WindowUrl::app("index.html")).build());
  }
  Url server_url() const { return *Url::parse(server_.url("/")); }
  bool has_window(const char* label) const { return handle().window(label).has_value(); }
  bool wait(const std::function<bool()>& done, std::chrono::milliseconds deadline = 30s) {
    return shell::testing::pump_until(done, deadline);
  }
  std::string log() const { return test::read_text(home_.data_dir() / "debug.log"); }

  test::PrivateHome home_;
  const fs::path root_ = home_.root();
  const std::shared_ptr<TerminalState> state_ = std::make_shared<TerminalState>();
  TestHttpServer server_;
  std::unique_ptr<shell::App> app_;
  std::shared_ptr<AnsweringDialogs> dialogs_;  // set before SetUp: answers instead of a person
  std::vector<std::optional<int>> exit_requests_;
};

class AnsweredDialogsTest : public TerminalShellTest {
 protected:
  AnsweredDialogsTest() {
    dialogs_ = std::make_shared<AnsweringDialogs>(
        std::deque{shell::MessageAnswer::FirstButton, shell::MessageAnswer::FirstButton});
  }
  // The server's address with a user name and password that must stay off the screen.
  Url address_with_password() const {
    const Url url = server_url();
    return *Url::parse("http://till:secret@" + url.host() + "/");
  }
  // On the main thread an exit request is handled at once.
  bool exited_with_zero() const { return exit_requests_ == std::vector<std::optional<int>>{0}; }
};

}  // namespace orvane::test
