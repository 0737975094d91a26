#pragma once
// The terminal on the real window shell with the program's command handler, under a private
// X server: pages call the page commands through the real channel, and the stand-in print
// host takes the place of orvane-host.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/url.h"
#include "host_test_env.h"
#include "shell/app.h"
#include "support/test_http_server.h"
#include "terminal/terminal_state.h"

namespace orvane::test {

using namespace std::chrono_literals;

class PageCommandTest : public testing::Test {
 protected:
  // Whether the shell's grants stay the program's own. Without them every program command
  // passes the shell's check, so that the page guard is what answers.
  virtual bool program_grants() const { return false; }

  void SetUp() override;
  void TearDown() override;

  shell::AppHandle handle() const { return app_->handle(); }
  Url server_url() const { return *Url::parse(server_.url("/")); }
  bool wait(const std::function<bool()>& done, std::chrono::milliseconds deadline = 30s);

  // Builds window `label` on `url` and waits until it shows that page.
  shell::Window open_window(const std::string& label, const std::string& url);
  // Has the web view load `url` and waits until it shows it, its script seeing `location`
  // (the same address unless given).
  void show(const shell::WebView& view, const std::string& url, std::string location = {});
  bool shows(const shell::WebView& view, const std::string& url) const;

  // Calls `command` with the arguments `args` (a script expression) from the page the web
  // view shows, and answers the reply: {"ok": true} or {"ok": false, "error": text}, or
  // {"bridge": false} when the page has no bridge; null when nothing came back.
  nlohmann::json call(const shell::WebView& view, const std::string& command,
                      const std::string& args = "{}");
  // Waits until the page the web view shows now has loaded and its script sees `location`
  // (the web view's address unless given).
  bool wait_ready(const shell::WebView& view, const std::string& location = {});

  std::vector<std::string> log() const { return home_.log_messages(); }
  std::string log_bytes() const;

  PrivateHome home_;
  FakeHostFolder host_{home_.root() / "app"};
  TestHttpServer server_;
  const std::shared_ptr<TerminalState> state_ = std::make_shared<TerminalState>();
  std::unique_ptr<shell::App> app_;
  std::vector<std::optional<int>> exit_requests_;
  int calls_ = 0;

 private:
  // Evaluates `body` (which calls `post(value)` once) and waits for the value it posts.
  nlohmann::json run_posting(const shell::WebView& view, const std::string& body,
                             std::chrono::milliseconds deadline);
};

}  // namespace orvane::test
