// The terminal state: the address the main window was opened on and the guards it holds.

#include "terminal/terminal_state.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/stand_in_app.h"
#include "update/check.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

TEST(CurrentServerUrl, EmptyAtStart) {
  EXPECT_FALSE(TerminalState().current_server_url().has_value());
}

TEST(CurrentServerUrl, HoldsACopyOfTheLatestAddress) {
  TerminalState state;
  auto first = Url::parse("http://pos:5199/");
  auto second = Url::parse("http://other:5199/");
  ASSERT_TRUE(first && second);
  state.set_current_server_url(*first);
  state.set_current_server_url(*second);
  first->set_pathname("/changed");
  second->set_pathname("/changed");
  const auto held = state.current_server_url();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->href(), "http://other:5199/");
}

TEST(TerminalState, OneOpeningOfTheMainWindowAtATime) {
  TerminalState state;
  EXPECT_FALSE(state.main_window_opening());
  EXPECT_TRUE(state.begin_main_window_opening());
  EXPECT_TRUE(state.main_window_opening());
  EXPECT_FALSE(state.begin_main_window_opening());
  state.end_main_window_opening();
  EXPECT_FALSE(state.main_window_opening());
  EXPECT_TRUE(state.begin_main_window_opening());
}

TEST(TerminalState, TheRemoteCapabilityIsFirstOnceForEachState) {
  TerminalState state;
  EXPECT_TRUE(state.first_remote_capability());
  EXPECT_FALSE(state.first_remote_capability());
  EXPECT_TRUE(TerminalState().first_remote_capability());
}

TEST(TerminalState, TheApplicationsStateGivesItsTimings) {
  const auto state = std::make_shared<TerminalState>(TerminalTimings{.probe_pause = 5ms});
  const shell::AppHandle app = test::stand_in_app({}, {state});
  EXPECT_EQ(terminal_state(app), state);
  EXPECT_EQ(terminal_timings(app).probe_pause, 5ms);
  state->set_timings({.monitor_interval = 7ms});
  EXPECT_EQ(terminal_timings(app).monitor_interval, 7ms);
  EXPECT_EQ(terminal_timings(app).probe_pause, TerminalTimings{}.probe_pause);

  const shell::AppHandle without = test::stand_in_app();
  EXPECT_EQ(terminal_state(without), nullptr);
  EXPECT_EQ(terminal_timings(without).monitor_interval, TerminalTimings{}.monitor_interval);
}

// The update tasks of one application claim the same checker, so an update that one of them
// runs keeps the other from checking.
TEST(TerminalState, TheApplicationsUpdateTasksShareOneChecker) {
  const auto state = std::make_shared<TerminalState>();
  const shell::AppHandle app = test::stand_in_app({}, {state});
  ASSERT_TRUE(update_checker(app)->claim());
  EXPECT_TRUE(update_checker(app)->in_progress());
  EXPECT_FALSE(state->update_checker()->claim());
  EXPECT_FALSE(TerminalState().update_checker()->in_progress());
}

}  // namespace
}  // namespace orvane
