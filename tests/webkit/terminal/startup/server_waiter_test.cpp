// A server waiter on the real window shell hands its outcome to the main thread.

#include <gtest/gtest.h>

#include <optional>

#include "terminal/startup/server_waiter.h"
#include "terminal_shell_fixture.h"

namespace orvane::test {
namespace {

TEST_F(TerminalShellTest, AWaiterHandsItsOutcomeToTheMainThread) {
  state_->set_timings({.probe_pause = 10ms});
  std::optional<WaitCompletion> seen;
  int probes = 0;
  start_server_waiter({handle(), server_url(), 100ms,
                       [&](const Url&) {
                         ++probes;
                         return false;
                       },
                       [&](const WaitCompletion& c) {
                         EXPECT_TRUE(c.app.on_main_thread());
                         seen = c;
                       }});
  ASSERT_TRUE(wait([&] { return seen.has_value(); }));
  EXPECT_FALSE(seen->success);
  EXPECT_EQ(seen->server_url, server_url());
  EXPECT_GE(probes, 2);
}

}  // namespace
}  // namespace orvane::test
