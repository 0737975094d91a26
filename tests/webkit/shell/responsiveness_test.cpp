// A web process that stops answering is ended by the shell, and its end says so; a page busy
// for a while, a web process already ended and a window closed meanwhile are left alone.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

#include "fixture.h"

namespace orvane::shell::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The shell's bound: ten unanswered probes, one every 2 s.
constexpr auto kBound = 20s;

struct Heard {
  std::vector<WindowEvent> events;
  std::vector<Clock::time_point> at;
};

// Each page says by its title when its script starts, after the load.
class ResponsivenessTest : public ShellTest {
 protected:
  void prepare() override {
    pages_.add("/spin.html",
               "<!doctype html><script>addEventListener('load', function () {"
               " document.title = 'started'; setTimeout(function () { while (true) {} }, 50); });"
               "</script>");
    pages_.add("/busy.html",
               "<!doctype html><script>addEventListener('load', function () {"
               " document.title = 'started'; setTimeout(function () {"
               "  var end = Date.now() + 3000; while (Date.now() < end) {}"
               "  document.title = 'well'; }, 50); });</script>");
    // Honest heavy work that comes back again and again: 3 s busy of every 4 s.
    pages_.add("/busy-often.html",
               "<!doctype html><script>var rounds = 0; function work() {"
               " var end = Date.now() + 3000; while (Date.now() < end) {}"
               " document.title = 'well ' + (++rounds); setTimeout(work, 1000); }"
               "addEventListener('load', function () {"
               " document.title = 'started'; setTimeout(work, 50); });</script>");
    pages_.add("/still.html", "<!doctype html><title>still</title>");
  }

  // Records the window's web-process ends and its own end.
  void listen(const Window& w) {
    ASSERT_TRUE(w.on_event([this](const WindowEvent& e) {
                   if (e.kind != WindowEventKind::WebProcessTerminated &&
                       e.kind != WindowEventKind::Destroyed)
                     return;
                   heard_[e.label].events.push_back(e);
                   heard_[e.label].at.push_back(Clock::now());
                 }).has_value());
  }

  // Outlives the windows, which the teardown destroys.
  std::map<std::string, Heard> heard_;
};

TEST_F(ResponsivenessTest, AWebProcessThatStopsAnsweringIsEndedAndNoOtherIs) {
  const struct Case {
    const char* label;
    const char* page;
    bool hidden = false;  // hidden before its page loads
    bool crash = false;   // its web process is killed once its page shows
    bool close = false;   // closed a few seconds into its script
    std::vector<WebProcessTermination> ends;
  } cases[] = {
      {.label = "spinning", .page = "spin.html", .ends = {WebProcessTermination::Unresponsive}},
      {.label = "spinning-hidden",
       .page = "spin.html",
       .hidden = true,
       .ends = {WebProcessTermination::Unresponsive}},
      {.label = "busy", .page = "busy.html", .ends = {}},
      {.label = "busy-often", .page = "busy-often.html", .ends = {}},
      // Not probed into a false report while it has no web process.
      {.label = "crashed",
       .page = "still.html",
       .crash = true,
       .ends = {WebProcessTermination::Crashed}},
      // Its watch ends with it.
      {.label = "closed", .page = "spin.html", .close = true, .ends = {}},
  };
  std::map<std::string, Clock::time_point> began;

  // The crashed window first and alone, so that the web processes are its own.
  for (const auto& c : cases) {
    if (!c.crash) continue;
    const Window w = open(c.label, WindowUrl::app(c.page));
    listen(w);
    ASSERT_TRUE(wait_title(c.label, "still"));
    const auto own = web_processes();
    ASSERT_FALSE(own.empty());
    for (pid_t pid : own) ::kill(pid, SIGKILL);
    ASSERT_TRUE(wait([&] { return heard_[c.label].events.size() == 1; }));
  }
  const auto start = Clock::now();
  std::map<std::string, Window> windows;
  for (const auto& c : cases) {
    if (c.crash) continue;
    auto built = window(c.label, WindowUrl::app(c.page)).focused(false).build();
    ASSERT_TRUE(built.has_value()) << built.error().message;
    listen(*built);
    if (c.hidden) {
      ASSERT_TRUE(testing::hide_window(*built).has_value());
    }
    windows.emplace(c.label, *built);
  }

  const auto note_starts = [&] {
    for (const auto& c : cases) {
      if (c.crash || began.contains(c.label)) continue;
      const auto titles = [&] {
        std::lock_guard lock(titles_mutex_);
        return titles_[c.label];
      }();
      if (std::find(titles.begin(), titles.end(), "started") != titles.end())
        began[c.label] = Clock::now();
    }
    for (const auto& c : cases) {
      if (c.close && began.contains(c.label) && Clock::now() - began[c.label] > 4s &&
          app().window(c.label))
        (void)windows.at(c.label).close();
    }
  };
  const auto all_heard = [&] {
    for (const auto& c : cases) {
      const std::size_t expected = c.ends.size() + (c.close ? 1 : 0);
      if (heard_[c.label].events.size() < expected) return false;
    }
    return true;
  };
  // Past the bound with a margin for every script, and until every expected end is heard.
  ASSERT_TRUE(wait(
      [&] {
        note_starts();
        return all_heard() && began.size() == windows.size() && Clock::now() - start > kBound + 10s;
      },
      90s));

  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Heard& h = heard_[c.label];
    std::vector<WebProcessTermination> ends;
    for (const auto& e : h.events)
      if (e.kind == WindowEventKind::WebProcessTerminated) ends.push_back(e.termination);
    EXPECT_EQ(ends, c.ends);
    if (c.close) {
      EXPECT_EQ(h.events.size(), 1u);
    }
    if (!c.ends.empty() && !c.crash) {
      // Not before the bound, and soon after it.
      const auto after =
          std::chrono::duration_cast<std::chrono::milliseconds>(h.at[0] - began[c.label]);
      std::cout << c.label << ": ended " << after.count() << " ms after its script began to spin\n";
      EXPECT_GE(after, kBound - 1s);
      EXPECT_LE(after, kBound + 6s);
    }
  }
  EXPECT_EQ(last_title("busy"), "well");
  const std::string often = last_title("busy-often");
  EXPECT_TRUE(often.starts_with("well ") && std::stoi(often.substr(5)) >= 5) << often;
}

// A window whose web process the shell ended loads a page as before, and that page is
// watched again.
TEST_F(ResponsivenessTest, AWindowEndedForNotAnsweringLoadsAgainAndIsWatchedAgain) {
  Window w = open("main", WindowUrl::app("spin.html"));
  listen(w);
  const auto ends = [&] { return heard_["main"].events.size(); };
  for (std::size_t round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(wait_title("main", "started"));
    ASSERT_TRUE(wait([&] { return ends() == round; }, kBound + 10s));
    EXPECT_EQ(heard_["main"].events.back().termination, WebProcessTermination::Unresponsive);
    // A title the next load must replace.
    {
      std::lock_guard lock(titles_mutex_);
      titles_["main"].clear();
    }
    ASSERT_TRUE(w.webview().navigate(*WindowUrl::app("spin.html").resolve()).has_value());
  }
  // The program's own end of the process is still its own.
  ASSERT_TRUE(wait_title("main", "started"));
  ASSERT_TRUE(testing::end_web_process(w).has_value());
  ASSERT_TRUE(wait([&] { return ends() == 3; }));
  EXPECT_EQ(heard_["main"].events.back().termination, WebProcessTermination::EndedByProgram);
}

// A main thread that was blocked itself for longer than the bound (as a long stop of a child
// process blocks it) finds its probe unanswered when it comes back: the page, which answered
// long ago, is not taken for hung.
TEST_F(ResponsivenessTest, AMainThreadBlockedForLongerThanTheBoundTakesNoPageForHung) {
  Window w = open("main", WindowUrl::app("busy.html"));
  listen(w);
  ASSERT_TRUE(wait_title("main", "started"));
  // A probe goes out while the page is busy, and its answer waits for the main thread.
  wait([] { return false; }, 2500ms);
  std::this_thread::sleep_for(kBound + 5s);
  EXPECT_TRUE(wait_title("main", "well")) << "the page was stopped";
  wait([] { return false; }, 6s);
  EXPECT_TRUE(heard_["main"].events.empty());
}

}  // namespace
}  // namespace orvane::shell::test
