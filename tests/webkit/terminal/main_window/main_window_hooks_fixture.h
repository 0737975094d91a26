#pragma once
// Window "main" on the real window shell, with a shop whose page holds a foreign frame and a
// site elsewhere that the window must never reach, under a private X server.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display_environment.h"
#include "host_test_env.h"
#include "shell/app.h"
#include "shell/dialogs.h"
#include "shell/gtk/test_probe/testing.h"
#include "shell/shortcut.h"
#include "support/terminal_app.h"
#include "support/test_http_server.h"
#include "terminal/main_window/main_window.h"
#include "terminal/terminal_state.h"

namespace orvane::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One X server for the whole test program (registered once in the fixture's own file); each
// case runs in a process of its own.
using Display = e2e::DisplayEnvironment;

// The server's pages answer on 127.0.0.1; the same server named "localhost" stands for a
// foreign origin (a payment frame, another site).
class MainWindowHooksTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string foreign = foreign_url("");
    server_.route("/", Reply{.status = 200, .headers = {{"Content-Type", "text/html"}}, .body =
        "<!doctype html><title>Shop</title><script>window.marker = 'spa';"
        "window.addEventListener('message', function (e) { note(String(e.data)); });"
        "function note(text) { fetch('/observed', {method: 'POST', body: text}); }</script>"
        "<iframe src='" + foreign + "/frame'></iframe>"});
    // Clicked, the frame moves the top frame where the SPA told it to, as a hostile frame
    // would: WebKit lets a cross-origin frame move the top frame only after a user's gesture.
    server_.route("/frame", Reply{.status = 200, .headers = {{"Content-Type", "text/html"}}, .body =
        "<!doctype html><body style='height: 100vh'><script>parent.postMessage('frame from ' + location.origin, '*');"
        "addEventListener('message', function (e) { window.target = e.data; });"
        "addEventListener('click', function () { if (window.target) top.location = window.target; });"
        "</script>"});
    server_.route("/frame-hop", html("<script>location.href = '" + away_url("/second") + "';</script>"));
    server_.route("/other", html("<title>Other</title>"));
    server_.route("/from-blob", Reply::text(204, ""));
    server_.route("/to-away", Reply::redirect(302, away_url("/page?via=redirect")));
    server_.route("/chain", Reply::redirect(302, away_url("/hop")));
    server_.route("/to-data", Reply::redirect(302, "data:text/html,<p>data"));
    server_.route("/to-setup", Reply::redirect(302, "orvane://localhost/setup.html"));
    server_.route("/to-view-source", Reply::redirect(302, "view-source:" + server_.url("/")));
    away_.route("/page", html("<title>Away</title><script>fetch('/ran');</script>"));
    away_.route("/hop", Reply::redirect(302, server_.url("/?back=1")));
    away_.route("/second", html("<p>second"));
    server_.route("/foreign", Reply{.status = 200, .headers = {{"Content-Type", "text/html"}},
                                    .body = "<!doctype html><title>Foreign</title><script>fetch('/ran');</script>"});
    server_.route("/jump", Reply::redirect(302, foreign + "/foreign?via=redirect"));
    server_.route("/observed", Reply::text(204, ""));
    server_.route("/customer-display", Reply{.status = 200, .headers = {{"Content-Type", "text/html"}}, .body =
        "<!doctype html><script>addEventListener('pageshow', function () {"
        " fetch('/observed', {method: 'POST', body: 'shown ' + location.href}); });</script>"});
    server_.route("/api/health", Reply::text(204, ""));
    server_.route("/report.txt", Reply{.status = 200, .headers = {{"Content-Type", "text/plain"},
        {"Content-Disposition", "attachment; filename=\"report.txt\""}}, .body = "report contents"});
    server_.route("/data.bin", Reply{.status = 200, .headers = {{"Content-Type", "application/octet-stream"}},
                                     .body = "binary contents"});
    fs::create_directories(chosen_dir_);

    shell::AppBuilder builder;
    dialogs_ = shell::make_dialog_facility(save_dialog_);
    builder.facility(dialogs_);
    builder.monitor_source(monitor_source_);
    builder.facility(shell::make_global_shortcut_facility());
    builder.facility(std::make_shared<TerminalState>());
    app_ = start_terminal_app(builder);
    ASSERT_TRUE(app_);
  }
  void TearDown() override { app_->handle().cleanup(); }

  shell::AppHandle handle() const { return app_->handle(); }
  std::string foreign_url(const std::string& path) const {
    return "http://localhost:" + std::to_string(server_.port()) + path;
  }
  std::string foreign_origin() const { return foreign_url(""); }
  // Clicks into the SPA's frame, as a person would, until `done`.
  bool click_frame_until(const std::function<bool()>& done) {
    const std::string display = Display::x().display();
    for (int attempt = 0; attempt < 30; ++attempt) {
      for (const auto& w : Display::x().windows()) {
        if (w.title != "Shop" && w.title != "Orvane Terminal") continue;
        // One command each: GTK ignores the synthetic events of a chained command.
        (void)e2e::run_to_end({"/usr/bin/xdotool", "mousemove", "--window", std::to_string(w.id), "60", "60"},
                              {{"DISPLAY", display}});
        (void)e2e::run_to_end({"/usr/bin/xdotool", "click", "1"}, {{"DISPLAY", display}});
      }
      if (wait(done, 1s)) return true;
    }
    return false;
  }
  // Another host on another port: a site the main window must never reach.
  std::string away_url(const std::string& path) const {
    return "http://localhost:" + std::to_string(away_.port()) + path;
  }
  std::string away_origin() const { return away_url(""); }
  static Reply html(std::string body) {
    return Reply{.status = 200, .headers = {{"Content-Type", "text/html"}}, .body = "<!doctype html>" + body};
  }
  bool wait(const std::function<bool()>& done, std::chrono::milliseconds deadline = 30s) {
    return shell::testing::pump_until(done, deadline);
  }
  int count(const std::string& target) const {
    const auto all = server_.requests();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const test::RecordedRequest& r) {
      return r.target == target;
    }));
  }
  int count_path(const std::string& path) const {
    const auto all = server_.requests();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const test::RecordedRequest& r) {
      return r.path() == path;
    }));
  }
  int notes(const std::string& body) const {
    const auto all = server_.requests();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const test::RecordedRequest& r) {
      return r.path() == "/observed" && r.body == body;
    }));
  }
  // The log without the update task's lines, which a build without an updater key writes.
  std::vector<std::string> log() const {
    auto messages = home_.log_messages();
    std::erase_if(messages, [](const std::string& m) { return m.rfind("terminal update", 0) == 0; });
    return messages;
  }
  // Has the page post what `expression` evaluates to, again until the server has it: a post
  // made while a refused load is being stopped may be stopped with it.
  bool posted(const shell::WebView& view, const std::string& expression, const std::string& expected) {
    for (int attempt = 0; attempt < 30; ++attempt) {
      if (!view.eval("fetch('/observed', {method: 'POST', body: " + expression + "});")) return false;
      if (wait([&] { return notes(expected) > 0; }, 1s)) return true;
    }
    return false;
  }
  shell::WebView open_main() {
    const Status opened = open_main_window_and_workers(handle(), *Url::parse(server_.url("/")));
    EXPECT_TRUE(opened.has_value());
    EXPECT_TRUE(wait([&] { return notes("frame from " + foreign_origin()) == 1; }))
        << "the page's cross-origin frame did not load";
    const auto main = handle().window("main");
    EXPECT_TRUE(wait([&] { return shell::testing::top_frame_rules_installed(*main); }))
        << "the top frame's rule list was never installed";
    return main->webview();
  }

  test::PrivateHome home_;
  const fs::path chosen_dir_ = home_.root() / "chosen";
  test::TestHttpServer server_;
  test::TestHttpServer away_;
  // Empty: the native Save dialog.
  shell::SaveDialog save_dialog_;
  // Empty: the display's monitors.
  shell::MonitorSource monitor_source_;
  std::shared_ptr<shell::DialogFacility> dialogs_;
  std::unique_ptr<shell::App> app_;
};

// The downloads' Save dialog is answered by the test instead of a person.
class AnsweredSaveDialogTest : public MainWindowHooksTest {
 protected:
  AnsweredSaveDialogTest() {
    save_dialog_ = [this](const std::string& name) { return answer_save_(name); };
  }
  shell::SaveDialog answer_save_;
};

}  // namespace orvane::test
