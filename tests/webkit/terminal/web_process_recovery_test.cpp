// Every window of the terminal loads its own page again once its web process has ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "terminal/main_window/main_window.h"
#include "terminal/startup/startup_windows.h"
#include "terminal_shell_fixture.h"

namespace orvane::test {
namespace {

using Clock = std::chrono::steady_clock;

// The shell ends a web process that has not answered its probes for 20 s.
constexpr auto kBound = 20s;

Reply html(std::string body) {
  return Reply{
      .status = 200, .headers = {{"Content-Type", "text/html"}}, .body = "<!doctype html>" + body};
}

// A page that, once loaded, posts to /observed what its `steps` give (a value or a promise).
std::string posting(const std::string& steps) {
  return "<script>addEventListener('load', function () {"
         "  Promise.resolve().then(function () {" +
         steps +
         "  }).then(function (body) { return fetch('/observed', {method: 'POST', body: body}); });"
         "});</script>";
}

int lines_with(const std::string& log, const std::string& text) {
  std::istringstream lines(log);
  int found = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.find(text) != std::string::npos) ++found;
  return found;
}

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

// A page that never returns from its script holds the main window for 20 s at most: its web
// process is ended as unresponsive and the page loads again, with the bridge, the global and
// the hooks of any other load.
TEST_F(TerminalShellTest, TheMainWindowLoadsItsPageAgainWhenItsWebProcessStopsAnswering) {
  // The page spins once the server has heard that it is about to; loaded again, it reports.
  const std::string spinning =
      "return fetch('/spinning', {method: 'POST'}).then(function () {"
      "  setTimeout(function () { while (true) {} }, 0);"
      "  return 'spinning';"
      "});";
  const std::string reporting =
      "var seen = [typeof window.__ORVANE_IPC__, typeof window.__ORVANE_TERMINAL__,"
      "            window.__ORVANE_TERMINAL__.version];"
      "return window.__ORVANE_IPC__.invoke('terminal_registration_set', {}).then("
      "  function () { return 'resolved'; },"
      "  function (e) { return e; }"
      ").then(function (answer) { return seen.concat([answer]).join(','); });";
  const auto served = std::make_shared<std::atomic<int>>(0);
  server_.route("/till", [=](const test::RecordedRequest&) {
    if (++*served == 1) return html("<title>Spinning</title>" + posting(spinning));
    return html("<title>Shop again</title>" + posting(reporting));
  });
  server_.route("/spinning", Reply::text(204, ""));
  server_.route("/observed", Reply::text(204, ""));
  const auto count = [&](const std::string& path, const std::string& body = "") {
    const auto all = server_.requests();
    return std::count_if(all.begin(), all.end(), [&](const auto& r) {
      return r.path() == path && (body.empty() || r.body == body);
    });
  };
  ASSERT_TRUE(open_main_window_and_workers(handle(), server_url()).has_value());
  ASSERT_TRUE(wait([&] { return Display::x().find("Shop").has_value(); }));
  ASSERT_TRUE(
      handle().window("main")->webview().navigate(*Url::parse(server_.url("/till"))).has_value());
  ASSERT_TRUE(wait([&] { return count("/spinning") == 1; }));
  const auto began = Clock::now();

  const std::string line =
      "] web process of window main ended (unresponsive); loading its page again\n";
  ASSERT_TRUE(wait([&] { return log().find(line) != std::string::npos; }, kBound + 10s)) << log();
  const auto ended = Clock::now() - began;
  // A granted command reaches the dispatch, which has no handler for it here.
  const std::string report = "object,object,0.8.2,command terminal_registration_set not found";
  const auto observed = [&] {
    std::string bodies;
    for (const auto& r : server_.requests())
      if (r.path() == "/observed") bodies += r.body + "\n";
    return bodies;
  };
  ASSERT_TRUE(wait([&] { return count("/observed", report) == 1; })) << observed();
  const auto back = Clock::now() - began;
  std::cout << "ended " << std::chrono::duration_cast<std::chrono::milliseconds>(ended).count()
            << " ms and reloaded "
            << std::chrono::duration_cast<std::chrono::milliseconds>(back).count()
            << " ms after the page began to spin\n";
  EXPECT_GE(ended, kBound - 1s);
  EXPECT_LE(back, kBound + 8s);
  // The title hook titles the window from the reloaded page.
  EXPECT_TRUE(wait([&] { return Display::x().find("Shop again").has_value(); }));
  EXPECT_EQ(*served, 2);
  EXPECT_EQ(lines_with(log(), "web process of window main ended"), 1) << log();
}

// Busy for 3 s and then well again, a page keeps its web process and is not loaded again.
TEST_F(TerminalShellTest, APageBusyForAFewSecondsIsLeftAlone) {
  server_.route(
      "/busy",
      html("<title>Busy</title>" +
           posting("var end = Date.now() + 3000; while (Date.now() < end) {} return 'well';")));
  server_.route("/observed", Reply::text(204, ""));
  ASSERT_TRUE(open_main_window_and_workers(handle(), server_url()).has_value());
  ASSERT_TRUE(wait([&] { return Display::x().find("Shop").has_value(); }));
  ASSERT_TRUE(
      handle().window("main")->webview().navigate(*Url::parse(server_.url("/busy"))).has_value());
  const auto requested = [&](const std::string& path) {
    const auto all = server_.requests();
    return std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.path() == path; });
  };
  ASSERT_TRUE(wait([&] { return requested("/busy") == 1; }));
  const auto began = Clock::now();
  ASSERT_TRUE(wait([&] { return requested("/observed") == 1; }));
  // Past the bound with a margin.
  wait([] { return false; },
       std::chrono::duration_cast<std::chrono::milliseconds>(began + kBound + 8s - Clock::now()));
  EXPECT_EQ(lines_with(log(), "web process of window main ended"), 0) << log();
  EXPECT_EQ(requested("/busy"), 1);
  EXPECT_EQ(handle().window("main")->webview().url()->href(), server_.url("/busy"));
}

}  // namespace
}  // namespace orvane::test
