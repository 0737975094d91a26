// Every window of the terminal loads its own page again once its web process has ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "terminal/main_window/main_window.h"
#include "terminal/startup/startup_windows.h"
#include "terminal_shell_fixture.h"

namespace orvane::test {
namespace {

// Once a window's web process has ended, the window loads its own page again and says so:
// the start-up windows their embedded page, wherever they were; the main window the server's
// page it showed, or, on a page of no server origin, its first address anew.
TEST_F(TerminalShellTest, EveryWindowLoadsItsOwnPageAgainWhenItsWebProcessEnds) {
  server_.route("/sale", Reply{.status = 200, .headers = {{"Content-Type", "text/html"}}, .body = kPage});
  open_splash_window(handle());
  ASSERT_TRUE(open_setup_window(handle()).has_value());
  ASSERT_TRUE(open_main_window_and_workers(handle(), server_url()).has_value());
  const auto shown = [&](const char* label) {
    const auto url = handle().window(label)->webview().url();
    return url ? url->href() : "";
  };
  const auto loads = [&](const std::string& prefix) {
    const auto all = server_.requests();
    return std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.target.starts_with(prefix); });
  };
  const struct {
    const char* label;
    std::string away;    // where the window is when its web process ends
    std::string reload;  // what it shows again
    std::string served;  // what the server is asked for again (none for an embedded page)
  } cases[] = {
      {"splash", server_.url("/sale?from=splash"), "orvane://localhost/splash.html", ""},
      {"setup", server_.url("/sale?from=setup"), "orvane://localhost/setup.html", ""},
      {"main", server_.url("/sale?x=1"), server_.url("/sale?x=1"), "/sale?x=1"},
      {"main", "about:blank", server_.url("/?_t="), "/?_t="},
  };
  int ends_of_main = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " on " + c.away);
    const shell::Window window = *handle().window(c.label);
    ASSERT_TRUE(window.webview().navigate(*Url::parse(c.away)).has_value());
    ASSERT_TRUE(wait([&] { return shown(c.label) == c.away; })) << shown(c.label);
    const auto served_before = c.served.empty() ? 0 : loads(c.served);

    ASSERT_TRUE(shell::testing::end_web_process(window).has_value());
    const std::string line = std::string("] web process of window ") + c.label +
                             " ended (ended by the program); loading its page again\n";
    ASSERT_TRUE(wait([&] { return log().find(line) != std::string::npos; })) << log();
    EXPECT_TRUE(wait([&] { return shown(c.label).starts_with(c.reload); })) << shown(c.label);
    if (!c.served.empty()) {
      EXPECT_TRUE(wait([&] { return loads(c.served) > served_before; }));
    }
    if (std::string(c.label) == "main") ++ends_of_main;
  }
  // One line for each end.
  std::istringstream lines(log());
  int main_lines = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.find("web process of window main ended") != std::string::npos) ++main_lines;
  EXPECT_EQ(main_lines, ends_of_main);
}

}  // namespace
}  // namespace orvane::test
