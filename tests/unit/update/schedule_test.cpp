/*
 * Tests run_update_schedule, which calls a check, sleeps until kUpdateInterval after that check
 * ends, and repeats, together with in_maintenance_window and update_outcome_line. FakeTimers
 * supplies the three UpdateTimers callbacks: a steady clock that moves only when a sleep ends or a
 * check advances it, a sleep that ends the schedule by returning false once sleeps_left is spent,
 * and a queue-fed reader of seconds since local midnight. The first check runs at once with
 * installs allowed and without reading the time of day. RunUpdateCheck covers
 * UpdateChecker::run_check's log lines and its claim and release gate.
 */
#include "update/schedule.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <deque>
#include <string>
#include <vector>

#include "host_test_env.h"
#include "support/test_http_server.h"
#include "update_test_env.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A clock that only moves when a check takes time or a sleep ends.
struct FakeTimers {
  Clock::time_point now = Clock::time_point{} + 100h;
  std::vector<Clock::time_point> deadlines;
  std::deque<std::optional<int>> local_times;
  int local_time_reads = 0;
  std::size_t sleeps_left = 0;

  UpdateTimers timers() {
    return UpdateTimers{
        [this] { return now; },
        [this](Clock::time_point until) {
          // Returning false ends run_update_schedule, so N sleeps give N + 1 checks.
          if (sleeps_left == 0) return false;
          --sleeps_left;
          deadlines.push_back(until);
          // Jumps the clock to the deadline, and never moves it back if a check has already passed
          // it.
          now = std::max(now, until);
          return true;
        },
        [this]() -> std::optional<int> {
          ++local_time_reads;
          // An empty queue reads as an unknown local time.
          if (local_times.empty()) return std::nullopt;
          auto t = local_times.front();
          local_times.pop_front();
          return t;
        },
    };
  }
};

struct RecordedCheck {
  Clock::time_point began;
  bool install_allowed;
};

TEST(UpdateSchedule, FirstCheckAtOnceThenPeriodicChecksInstallOnlyInTheWindow) {
  FakeTimers fake;
  // After the first check each read decides the next one: 10799 no, 10800 yes, 14399 yes, 14400
  // no, 0 no, 86399 no, unknown no, 12600 yes.
  fake.local_times = {10799, 10800, 14399, 14400, 0, 86399, std::nullopt, 12600};
  fake.sleeps_left = fake.local_times.size();
  std::vector<RecordedCheck> checks;
  std::vector<int> reads_before_check;
  run_update_schedule(
      [&](bool install_allowed) {
        checks.push_back({fake.now, install_allowed});
        reads_before_check.push_back(fake.local_time_reads);
      },
      fake.timers());

  const std::vector<bool> expected = {true, false, true, true, false, false, false, false, true};
  ASSERT_EQ(checks.size(), expected.size());
  for (std::size_t i = 0; i < checks.size(); ++i) {
    EXPECT_EQ(checks[i].install_allowed, expected[i]) << "check " << i;
    if (i > 0) {
      // Checks take no time here, so they begin exactly 1800 s apart.
      EXPECT_EQ(checks[i].began - checks[i - 1].began, 1800s) << "check " << i;
    }
  }
  // The first check does not look at the clock of day.
  EXPECT_EQ(reads_before_check[0], 0);
}

TEST(UpdateSchedule, TheWaitStartsWhenTheCheckHasEnded) {
  FakeTimers fake;
  fake.sleeps_left = 3;
  fake.local_times = {11000, 11000, 11000};
  std::vector<Clock::time_point> began;
  run_update_schedule(
      [&](bool) {
        began.push_back(fake.now);
        // With a 10-minute check, the next check begins 40 minutes later, because the 30-minute
        // wait is counted from the check's end.
        fake.now += 10min;  // a slow check
      },
      fake.timers());
  ASSERT_EQ(began.size(), 4u);
  for (std::size_t i = 1; i < began.size(); ++i) {
    EXPECT_EQ(began[i] - began[i - 1], 40min);
    EXPECT_EQ(fake.deadlines[i - 1], began[i - 1] + 10min + kUpdateInterval);
  }
}

TEST(MaintenanceWindow, FromThreeUpToButNotIncludingFour) {
  const std::vector<std::pair<int, bool>> cases = {{0, false},    {10799, false}, {10800, true},
                                                   {12600, true}, {14399, true},  {14400, false},
                                                   {86399, false}};
  // The argument is seconds since local midnight; the window runs from 10800 up to but not
  // including 14400.
  for (const auto& [s, inside] : cases) EXPECT_EQ(in_maintenance_window(s), inside) << s;
}

TEST(UpdateOutcomeLine, OneLinePerOutcomeButNoUpdate) {
  EXPECT_EQ(update_outcome_line(UpdateOutcome::Failed("boom")),
            "terminal update check failed: boom");
  EXPECT_EQ(update_outcome_line(UpdateOutcome::NoUpdate()), std::nullopt);
  EXPECT_EQ(update_outcome_line(UpdateOutcome::Deferred("0.9.0-rc.1+b")),
            "terminal update 0.9.0-rc.1+b available; deferred to the maintenance window");
  EXPECT_EQ(update_outcome_line(UpdateOutcome::Installing("0.9.0")),
            "terminal update 0.9.0 installing");
}

class RunUpdateCheck : public ::testing::Test {
 protected:
  RunUpdateCheck() { updater_.settings = test::updater_settings_with(key_.public_key_base64()); }
  Url address() const { return *Url::parse(server_.url("/")); }

  test::PrivateHome home_;
  test::MinisignTool key_;
  test::TestHttpServer server_;
  test::TestUpdateSource updater_;
  UpdateChecker checker_;
};

TEST_F(RunUpdateCheck, WritesTheLineOfEachOutcome) {
  // Of the 204 and 404 answers, only one writes a failure line; the other counts as no update,
  // which logs nothing.
  const char* manifest = "/api/terminal-update/latest.json";
  server_.route(manifest, test::Reply::text(204, ""));
  checker_.run_check(updater_.source(), address(), false);
  server_.route(manifest, test::Reply::text(404, ""));
  checker_.run_check(updater_.source(), address(), false);
  server_.route(manifest,
                test::Reply::json(test::release_json("v0.9.0", server_.url("/installer"), "c2ln")));
  // Install is not allowed, so the release is deferred and its signature text is never judged; the
  // advertised "v0.9.0" is logged as 0.9.0.
  checker_.run_check(updater_.source(), address(), false);
  EXPECT_EQ(
      home_.log_messages(),
      (std::vector<std::string>{
          "terminal update check failed: Could not fetch a valid release JSON from the remote",
          "terminal update 0.9.0 available; deferred to the maintenance window"}));
}

TEST_F(RunUpdateCheck, DoesNothingWhileAnUpdateIsInProgressAndKeepsTheRhythm) {
  server_.route("/api/terminal-update/latest.json", test::Reply::text(404, ""));
  // Holding the claim makes every run_check return at once.
  ASSERT_TRUE(checker_.claim());
  FakeTimers fake;
  fake.sleeps_left = 3;
  fake.local_times = {12000, 12000, 12000};
  const UpdateSource source = updater_.source();
  const Url server = address();
  std::vector<Clock::time_point> began;
  run_update_schedule(
      [&](bool allowed) {
        began.push_back(fake.now);
        checker_.run_check(source, server, allowed);
      },
      fake.timers());
  // The schedule keeps its rhythm, four checks with three sleeps, even though none of them sends a
  // request or logs a line.
  EXPECT_EQ(began.size(), 4u);
  EXPECT_EQ(fake.deadlines.size(), 3u);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(home_.log_messages().empty());
  EXPECT_TRUE(checker_.in_progress());

  checker_.release();
  checker_.run_check(source, server, true);
  EXPECT_EQ(server_.requests().size(), 1u);
}

}  // namespace
}  // namespace orvane
