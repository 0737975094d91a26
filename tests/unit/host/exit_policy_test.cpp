#include "host/exit_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = RestartPolicy::Clock;

constexpr const char* kAnotherHost =
    "another print host still runs for this terminal (another desktop session?)";

TEST(ExitStatusText, ShowsHighBitCodesInLowerCaseHex) {
  const struct {
    uint32_t code;
    const char* text;
  } cases[] = {
      {0, "exit code: 0"},
      {5, "exit code: 5"},
      {137, "exit code: 137"},
      {0x7FFFFFFF, "exit code: 2147483647"},
      {0x80000000, "exit code: 0x80000000"},
      {0xC0000005, "exit code: 0xc0000005"},
      {0xFFFFFFFF, "exit code: 0xffffffff"},
  };
  for (const auto& c : cases) EXPECT_EQ(exit_status_text(c.code), c.text) << c.code;
}

TEST(ExitCode, OnlyTheFourKnownCodesAreNoCrash) {
  const struct {
    uint32_t code;
    PrintHostExitCode meaning;
  } cases[] = {
      {0, PrintHostExitCode::Clean},
      {1, PrintHostExitCode::Crash},
      {2, PrintHostExitCode::HandshakeRefused},
      {3, PrintHostExitCode::AnotherHostRunning},
      {4, PrintHostExitCode::ServiceMode},
      {5, PrintHostExitCode::Crash},
      {137, PrintHostExitCode::Crash},
      {0xC0000005, PrintHostExitCode::Crash},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_exit_code(c.code), c.meaning) << c.code;
}

// One exit seen by the policy: the code, when (seconds after the start of the test clock),
// and the decision expected: a wait, or the reason for giving up.
struct Exit {
  uint32_t code;
  double at_seconds;
  std::chrono::nanoseconds wait;
  const char* give_up = "";
};

void expect_decisions(const std::vector<Exit>& exits, const SupervisorTimings& timings = {}) {
  RestartPolicy policy(timings);
  const Clock::time_point origin{std::chrono::hours(1000)};
  int i = 0;
  for (const auto& e : exits) {
    const auto now = origin + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(e.at_seconds));
    const RestartDecision d = policy.on_exit(e.code, now);
    SCOPED_TRACE("exit #" + std::to_string(++i));
    if (*e.give_up != '\0') {
      EXPECT_FALSE(d.wait.has_value());
      EXPECT_EQ(d.give_up_reason, e.give_up);
    } else {
      ASSERT_TRUE(d.wait.has_value());
      EXPECT_EQ(*d.wait, e.wait);
    }
  }
}

TEST(RestartPolicy, CleanRefusedAndServiceModeGiveUpAtOnce) {
  expect_decisions({{0, 0, 0s, "it exited cleanly"}});
  expect_decisions({{2, 0, 0s, "it refused the handshake"}});
  expect_decisions({{4, 0, 0s, "it was started in service mode"}});
}

TEST(RestartPolicy, AnotherHostIsRestartedFiveTimesPerSupervisorWhateverComesBetween) {
  // Long runs between the exits and crashes among them change nothing about the count.
  expect_decisions({{3, 0, 5s},
                    {5, 1, 2s},
                    {3, 100, 5s},
                    {3, 1000, 5s},
                    {1, 1001, 2s},
                    {3, 5000, 5s},
                    {3, 9000, 5s},
                    {3, 9999, 0s, kAnotherHost}});
}

TEST(RestartPolicy, ThreeCrashesPerWindowMeasuredFromItsFirstCrash) {
  const struct {
    const char* name;
    std::vector<Exit> exits;
  } cases[] = {
      {"fourth inside the window",
       {{5, 0, 2s}, {5, 10, 2s}, {5, 20, 2s}, {5, 50, 0s, "it crashed too often"}}},
      {"fourth exactly at 60 s",
       {{5, 0, 2s}, {5, 10, 2s}, {5, 20, 2s}, {5, 60, 0s, "it crashed too often"}}},
      {"fourth at 60.5 s opens a new window",
       {{5, 0, 2s},
        {5, 10, 2s},
        {5, 20, 2s},
        {5, 60.5, 2s},
        {5, 61, 2s},
        {0xC0000005, 62, 2s},
        {1, 63, 0s, "it crashed too often"}}},
      {"the window does not slide",
       {{5, 0, 2s},
        {5, 59, 2s},
        {5, 61, 2s},
        {5, 62, 2s},
        {5, 63, 2s},
        {5, 64, 0s, "it crashed too often"}}},
      {"a clock that steps back counts as no time",
       {{5, 100, 2s}, {5, 40, 2s}, {5, 30, 2s}, {5, 20, 0s, "it crashed too often"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_decisions(c.exits);
  }
}

TEST(RestartPolicy, TakesItsTimesFromTheTimings) {
  SupervisorTimings quick;
  quick.crash_delay = 3ms;
  quick.another_host_delay = 7ms;
  quick.crash_window = 1s;
  expect_decisions({{5, 0, 3ms}, {3, 0.5, 7ms}, {5, 1.5, 3ms}, {5, 1.6, 3ms}}, quick);
}

}  // namespace
}  // namespace orvane
