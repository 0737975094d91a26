#pragma once
// What the shell tests share: an application on real WebKit, embedded pages, a loopback
// HTTP server, and waiting on the event loop.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pages.h"
#include "support/child.h"
#include "support/test_http_server.h"
#include "shell/app.h"
#include "shell/gtk/test_probe/testing.h"

namespace orvane::shell::test {

// The loopback HTTP server of the tests (support/test_http_server.h).
using orvane::test::RecordedRequest;
using orvane::test::Reply;
using orvane::test::TestHttpServer;

// An answer of status `status` with `body` as `type` (an HTML page unless named).
inline Reply content(std::string body, std::string type = "text/html", int status = 200) {
  return Reply{.status = status, .headers = {{"Content-Type", std::move(type)}}, .body = std::move(body)};
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Called before the application is built.
  virtual void prepare() {}

  // Grants of the commands to the windows and pages of a capability.
  void grant(std::vector<std::string> commands, std::vector<std::string> windows, bool local,
             std::vector<std::string> remote_urls = {});

  void build_app();
  AppHandle app() const { return app_->handle(); }

  // A window whose title changes are recorded.
  WindowBuilder window(const std::string& label, WindowUrl url);
  Window open(const std::string& label, WindowUrl url);
  // Waits until the window's page title equals `title`.
  bool wait_title(const std::string& label, const std::string& title,
                  std::chrono::milliseconds deadline = std::chrono::seconds(30));
  std::string last_title(const std::string& label);
  // Sets the page's title to what `expression` evaluates to (awaited when it is a promise).
  void report(const Window& window, const std::string& expression);

  bool wait(const std::function<bool()>& done,
            std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    return testing::pump_until(done, deadline);
  }

  PageStore pages_;
  TestHttpServer server_;
  AccessControl acl_;
  bool app_manifest_ = true;
  bool compositing_ = true;
  // Empty: the display's monitors.
  MonitorSource monitor_source_;
  CommandHandler handler_;
  std::vector<std::shared_ptr<Facility>> facilities_;
  std::optional<App> app_;
  std::vector<RunEvent> events_;
  std::mutex titles_mutex_;
  std::map<std::string, std::vector<std::string>> titles_;
};

// The web processes among this process's descendants, sandboxed or not.
std::vector<pid_t> web_processes();

// Child processes of the tests (support/child.h).
using orvane::test::Child;
using orvane::test::current_environment;
using orvane::test::EnvironmentChanges;
using orvane::test::run_to_end;
using orvane::test::SpawnOptions;

}  // namespace orvane::shell::test
