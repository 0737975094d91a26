// The application: main-thread operation, exit and restart, run events, facilities.

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "fixture.h"
#include "shell/dialogs.h"
#include "shell/shortcut.h"
#include "support/files.h"

namespace orvane::shell::test {
namespace {

// Every test here gets one embedded page, /page.html titled "page", and the dialog facility, which
// the facility lookups below expect to find.
class AppTest : public ShellTest {
 protected:
  void prepare() override {
    pages_.add("/page.html", "<!doctype html><title>page</title>");
    facilities_.push_back(make_dialog_facility());
  }

  // Window events are filtered out so tests can compare just the application's own sequence, such
  // as Ready, ExitRequested, Exit.
  std::vector<RunEventKind> kinds() const {
    std::vector<RunEventKind> out;
    for (const auto& e : events_)
      if (e.kind != RunEventKind::WindowEvent) out.push_back(e.kind);
    return out;
  }
};

TEST_F(AppTest, RunOnMainThreadRunsAtOnceThereAndIsPostedFromElsewhere) {
  bool ran = false;
  ASSERT_TRUE(app().run_on_main_thread([&] { ran = true; }).has_value());
  EXPECT_TRUE(ran) << "a post made on the main thread runs at once";

  std::atomic<bool> from_thread{false};
  std::atomic<bool> on_main{false};
  // The thread gets its own copy of the handle; because it is joined before the loop turns, the
  // task can only be queued, which is why from_thread is still false until wait() lets the loop
  // run it.
  std::thread([&, app = app()] {
    (void)app.run_on_main_thread([&, app] {
      on_main = app.on_main_thread();
      from_thread = true;
    });
  }).join();
  EXPECT_FALSE(from_thread) << "the loop has not run yet";
  ASSERT_TRUE(wait([&] { return from_thread.load(); }));
  EXPECT_TRUE(on_main);
}

// A blocking call beside the loop: posted tasks still run, nothing shows, and the window
// made afterwards, in the web process started meanwhile, keeps its own scripts and settings.
TEST_F(AppTest, WorkBesideTheLoopLetsPostedTasksRunAndTheNextWindowIsItsOwn) {
  std::thread::id worker;
  bool spare_seen = false;
  std::size_t windows_during = 1;
  // Called on the main thread, the work runs on another thread while the main thread keeps running
  // posted tasks, which is how the looks below get answered.
  app().run_beside_loop([&, app = app()] {
    worker = std::this_thread::get_id();
    // Lasts, as a slow call would, until the spare web view is there; the looks happen in
    // tasks posted to the waiting main thread.
    for (int look = 0; look < 30000 && !spare_seen; ++look) {
      std::promise<void> looked;
      auto done = looked.get_future();
      const Status posted = app.run_on_main_thread([&, app] {
        spare_seen = testing::holds_spare_web_view(app);
        windows_during = app.windows().size();
        looked.set_value();
      });
      // Giving up on a failed post or a 30 s silence leaves spare_seen false, so the assertion
      // below fails instead of the worker hanging.
      if (!posted || done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_NE(worker, std::this_thread::get_id());
  ASSERT_TRUE(spare_seen) << "no spare web view while the main thread waited";
  // windows_during starts at 1, so a look that never ran cannot pass as zero windows.
  EXPECT_EQ(windows_during, 0u);

  // This window takes the spare web view, yet its init script and user agent must still apply,
  // which the title report checks.
  auto w = window("main", WindowUrl::app("page.html"))
               .init_script("window.__MARK__ = 'marked';")
               .user_agent("Beside/1")
               .build();
  ASSERT_TRUE(w.has_value());
  EXPECT_FALSE(testing::holds_spare_web_view(app())) << "the window did not take the spare";
  ASSERT_TRUE(wait_title("main", "page"));
  report(*w, "window.__MARK__ + ' ' + navigator.userAgent");
  EXPECT_TRUE(wait_title("main", "marked Beside/1")) << last_title("main");

  // Off the main thread the work runs in place.
  std::thread::id inner;
  std::thread::id outer;
  // From a thread other than the main one, run_beside_loop runs the work directly on the caller,
  // so both ids match.
  std::thread([&, app = app()] {
    outer = std::this_thread::get_id();
    app.run_beside_loop([&] { inner = std::this_thread::get_id(); });
  }).join();
  EXPECT_EQ(inner, outer);
}

TEST_F(AppTest, ExitEndsTheLoopWithItsCodeAndThenPostsFail) {
  // The detached thread asks for exit while the main thread is inside run_until_exit, which
  // returns the code given.
  std::thread([app = app()] { app.exit(5); }).detach();
  EXPECT_EQ(app_->run_until_exit(), 5);
  ASSERT_EQ(kinds(), (std::vector<RunEventKind>{RunEventKind::Ready, RunEventKind::ExitRequested,
                                                RunEventKind::Exit}));
  // events_ is indexed directly; it lines up with kinds() here only because no window was opened.
  EXPECT_EQ(events_[1].exit_code, 5);
  EXPECT_EQ(events_[2].exit_code, 5);
  // Once the loop has ended, posting fails both on the main thread and from any other thread.
  EXPECT_FALSE(app().run_on_main_thread([] {}).has_value());
  std::atomic<bool> posted{true};
  std::thread([&, app = app()] { posted = app.run_on_main_thread([] {}).has_value(); }).join();
  EXPECT_FALSE(posted);
}

TEST_F(AppTest, ClosingTheLastWindowEndsWithZeroAfterItsDestroyedEvent) {
  Window w = open("main", WindowUrl::app("page.html"));
  std::vector<WindowEventKind> seen;
  ASSERT_TRUE(w.on_event([&](const WindowEvent& e) { seen.push_back(e.kind); }).has_value());
  ASSERT_TRUE(wait_title("main", "page"));
  ASSERT_TRUE(w.close().has_value());
  // Closing the only window ends the loop on its own, with exit code 0.
  EXPECT_EQ(app_->run_until_exit(), 0);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[seen.size() - 2], WindowEventKind::CloseRequested);
  EXPECT_EQ(seen.back(), WindowEventKind::Destroyed);
  EXPECT_FALSE(app().window("main").has_value());
  EXPECT_FALSE(w.show().has_value()) << "a destroyed window refuses operations";
  ASSERT_EQ(kinds().back(), RunEventKind::Exit);
  // The event just before the final Exit is the request made by the closing window, not by exit(),
  // so it has no code.
  EXPECT_FALSE(events_[events_.size() - 2].exit_code.has_value())
      << "the request that the last window made carries no code";
}

TEST_F(AppTest, AWindowBuiltFromAnotherThreadIsBuiltOnTheMainThread) {
  std::optional<Result<Window>> built;
  std::thread worker([&, app = app()] {
    // The build from the worker is carried out by the main thread while it sits in run_until_exit;
    // the second build reuses the label "main", and only its failure makes the worker exit with 9.
    built = WindowBuilder(app, "main", WindowUrl::app("page.html")).title("From a task").build();
    auto again = WindowBuilder(app, "main", WindowUrl::app("page.html")).build();
    if (!again) app.exit(9);
  });
  EXPECT_EQ(app_->run_until_exit(), 9);
  worker.join();
  ASSERT_TRUE(built && built->has_value());
  EXPECT_EQ((*built)->label(), "main");
}

TEST_F(AppTest, FacilitiesAreFoundByType) {
  // Lookup goes by type: the dialog facility is found, the shortcut one was never added, and
  // asking for the base Facility yields the dialog one.
  EXPECT_NE(app().facility<DialogFacility>(), nullptr);
  EXPECT_EQ(app().facility<GlobalShortcutFacility>(), nullptr);
  EXPECT_EQ(app().facility<Facility>()->name(), "dialog");
}

// The application is built with monitors that stand in for the display's.
class StandInMonitorsTest : public AppTest {
 protected:
  void prepare() override {
    AppTest::prepare();
    // The first function gives the monitor list, the second the monitor of a given window, which
    // here is always left_.
    monitor_source_ = {[this]() -> Result<std::vector<Monitor>> {
                         return std::vector<Monitor>{left_, right_};
                       },
                       [this](const Window&) -> Result<std::optional<Monitor>> {
                         return std::optional<Monitor>(left_);
                       }};
  }
  const Monitor left_{"left", {0, 0}, {1920, 1080}, 1};
  // right_ starts at x = 1920, just where left_, 1920 pixels wide, ends.
  const Monitor right_{"right", {1920, 0}, {1920, 1080}, 1};
};

TEST_F(StandInMonitorsTest, MonitorsComeFromTheSeamWhenTestsSetOne) {
  Window w = open("main", WindowUrl::app("page.html"));
  auto all = app().monitors();
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[1].position, (PhysicalPosition{1920, 0}));
  auto current = w.current_monitor();
  ASSERT_TRUE(current.has_value() && current->has_value());
  EXPECT_EQ((*current)->name, "left");
}

TEST_F(AppTest, MonitorsComeFromTheDisplayWithoutAStandIn) {
  auto real = app().monitors();
  ASSERT_TRUE(real.has_value());
  EXPECT_EQ(real->size(), 1u) << "Xvfb has one screen";
}

using orvane::test::read_text;
using orvane::test::TempDir;

// Longer than any helper run takes; the test's own time-out comes first.
constexpr auto kChildEnds = std::chrono::minutes(10);

TEST_F(AppTest, RestartPassesTheExitEventThenStartsAgainWithTheSameArguments) {
  TempDir dir;
  auto marker = (dir.path() / "marker").string();
  // The helper writes its progress to marker; "two words" is one argument, and the expected text
  // shows it still is after the restart.
  Child child = Child::spawn({.argv = {SHELL_TEST_HELPER, "restart", marker, "one", "two words"},
                              .env = current_environment()});
  EXPECT_EQ(child.wait_exit(kChildEnds), 0);
  EXPECT_EQ(read_text(marker), "first grabbed\nexit restart\nsecond one two words grabbed\nexit\n");
}

// Without the compositor nothing draws through GL, so the program must not pay for setting it
// up before its first page: Mesa's EGL driver is not loaded when the application is built.
class AppWithoutCompositorTest : public AppTest {
 protected:
  void prepare() override {
    AppTest::prepare();
    // Set in prepare so it takes effect before the application is built.
    compositing_ = false;
  }
};

TEST_F(AppWithoutCompositorTest, EglIsNotSetUpWhileTheApplicationStarts) {
  // The process's own memory map lists every loaded library, so the EGL driver's absence shows it
  // was never loaded.
  EXPECT_EQ(read_text("/proc/self/maps").find("libEGL_mesa"), std::string::npos);
  const Window w = open("main", WindowUrl::app("page.html"));
  EXPECT_TRUE(wait_title("main", "page"));
}

TEST_F(AppTest, StandardErrorCarriesNoLibraryNoiseAndExitEndsAnOpenDialog) {
  TempDir dir;
  auto err = (dir.path() / "stderr").string();
  // Standard output on a pipe: only standard error goes to the file.
  Child child = Child::spawn({.argv = {SHELL_TEST_HELPER, "noise"},
                              .env = current_environment(),
                              .output = err,
                              .stdout_to_pipe = true});
  // The helper's run must end with code 3 and leave the standard error file empty.
  EXPECT_EQ(child.wait_exit(kChildEnds), 3);
  EXPECT_EQ(read_text(err), "");
}

}  // namespace
}  // namespace orvane::shell::test
