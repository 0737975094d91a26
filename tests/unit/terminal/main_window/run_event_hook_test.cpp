#include <gtest/gtest.h>

#include "base/url.h"
#include "host/print_host.h"
#include "host_test_env.h"
#include "support/stand_in_app.h"
#include "terminal/main_window/run_event_hook.h"

namespace orvane {
namespace {

using shell::RunEvent;
using shell::RunEventKind;

constexpr const char* kStopped = "host: print host stopped";

class RunEventHookTest : public ::testing::Test {
 protected:
  test::PrivateHome home_;
  test::FakeHostFolder host_{home_.root() / "bin"};
  // The hook asks the application only for its print host.
  const shell::AppHandle app_ = test::stand_in_app({}, {host_.shared_print_host()});

  // Starts the stand-in, which runs until it is killed; answers its process id.
  pid_t start_host() {
    host_.plan({"hang"});
    const int run = host_.runs() + 1;
    host_.print_host().start(*Url::parse("http://127.0.0.1:5199/"), R"({"token":"t"})", "0.8.2");
    EXPECT_TRUE(host_.wait_for_run(run));
    EXPECT_TRUE(test::wait_until([this] { return host_.print_host().running(); }));
    return host_.pid_of(run);
  }

  size_t stop_lines() const { return test::starting_with(home_.log_messages(), kStopped).size(); }
};

TEST_F(RunEventHookTest, EventsBeforeTheExitLeaveThePrintHostRunning) {
  const pid_t pid = start_host();
  shell::WindowEvent destroyed;
  destroyed.kind = shell::WindowEventKind::Destroyed;
  destroyed.label = "main";
  const RunEvent events[] = {
      {RunEventKind::Ready, std::nullopt, std::nullopt, false},
      {RunEventKind::WindowEvent, destroyed, std::nullopt, false},
      {RunEventKind::ExitRequested, std::nullopt, 0, false},
      {RunEventKind::ExitRequested, std::nullopt, std::nullopt, false},
      {RunEventKind::ExitRequested, std::nullopt, 0, true},
  };
  for (const RunEvent& event : events) {
    SCOPED_TRACE(static_cast<int>(event.kind));
    run_event_hook(app_, event);
    EXPECT_TRUE(host_.print_host().running());
    EXPECT_FALSE(test::process_gone(pid));
  }
  EXPECT_EQ(stop_lines(), 0u);
}

TEST_F(RunEventHookTest, TheExitStopsThePrintHostBeforeReturning) {
  struct Case {
    const char* name;
    RunEvent event;
  };
  const Case cases[] = {
      {"exit with a code", {RunEventKind::Exit, std::nullopt, 0, false}},
      {"last window closed", {RunEventKind::Exit, std::nullopt, std::nullopt, false}},
      {"restart", {RunEventKind::Exit, std::nullopt, 0, true}},
  };
  size_t stops = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t pid = start_host();
    run_event_hook(app_, c.event);
    // Stopping waits for the end of the print host, so it is gone by the time the hook returns.
    EXPECT_TRUE(test::process_gone(pid));
    EXPECT_FALSE(host_.print_host().running());
    EXPECT_EQ(stop_lines(), ++stops);
  }
}

TEST_F(RunEventHookTest, TheExitWithNoPrintHostDoesNothingMore) {
  run_event_hook(app_, {RunEventKind::Exit, std::nullopt, 0, false});
  EXPECT_FALSE(host_.print_host().running());
  EXPECT_EQ(stop_lines(), 0u);
}

}  // namespace
}  // namespace orvane
