// The times and counts the program runs with. The program's terminal state is built with no
// timings of its own, so each is read the way the program reads it, not restated.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "health/health_check.h"
#include "host/print_host.h"
#include "support/stand_in_app.h"
#include "terminal/main_window/connection_monitor.h"
#include "terminal/terminal_state.h"
#include "update/schedule.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

// What a print host built as the program builds it (no timings given) hands to each
// supervisor.
SupervisorTimings print_host_timings() { return PrintHost().timings(); }

// The wait the update schedule asks for after a check, on a clock that stands still.
nanoseconds update_period() {
  const Clock::time_point start{std::chrono::hours(1000)};
  std::optional<Clock::time_point> asked;
  run_update_schedule([](bool) {},
                      UpdateTimers{.now = [&] { return start; },
                                   .sleep_until =
                                       [&](Clock::time_point until) {
                                         asked = until;
                                         return false;
                                       },
                                   .local_seconds_of_day = [] { return std::optional<int>(); }});
  return asked ? *asked - start : nanoseconds::zero();
}

// The failed checks in a row after which the monitor warns.
int failures_before_the_warning() {
  MonitorState state;
  for (int failures = 1; failures <= 100; ++failures)
    if (count_failed_check(state)) return failures;
  return 0;
}

TEST(DefaultTimings, AreTheOnesTheProgramRunsWith) {
  // The program's application, like this one, holds a terminal state built with no timings.
  const TerminalTimings terminal =
      terminal_timings(test::stand_in_app({}, {std::make_shared<TerminalState>()}));
  const SupervisorTimings host = print_host_timings();
  const struct {
    const char* what;
    nanoseconds runs_with;
    nanoseconds expected;
  } cases[] = {
      {"each request of a probe", kProbeTimeout, 3s},
      {"pause between the probes of a start-up wait", terminal.probe_pause, 2s},
      {"wait for a server from an address file", terminal.health_wait, 60s},
      {"wait for the local server's discovery", terminal.discovery_wait, 20s},
      {"before each check of the connection monitor", terminal.monitor_interval, 30s},
      {"between update checks", update_period(), 1800s},
      {"between looks at the print host", host.poll, 500ms},
      {"before a restart after a crash", host.crash_delay, 2s},
      {"before a restart after another print host", host.another_host_delay, 5s},
      {"crash window of the print host", host.crash_window, 60s},
  };
  for (const auto& c : cases) EXPECT_EQ(c.runs_with, c.expected) << c.what;
  EXPECT_EQ(failures_before_the_warning(), 3) << "failed checks before \"Connection lost\"";
}

}  // namespace
}  // namespace orvane
