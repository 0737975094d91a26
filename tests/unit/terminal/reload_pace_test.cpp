// The pace of the reloads after a web process has ended, on a clock the test moves.

#include <gtest/gtest.h>

#include <vector>

#include "terminal/reload_pace.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = ReloadPace::Clock;
using Ms = std::chrono::milliseconds;

const Clock::time_point kStart{std::chrono::hours(1000)};

TEST(ReloadPace, ThreeReloadsGoAtOnceThenOnePerMinuteUntilAPageLivesAMinute) {
  const struct {
    const char* story;
    std::vector<std::pair<Ms, Ms>> ends;  // each end of the web process and its wait
  } cases[] = {
      {"one end", {{0ms, 0ms}}},
      {"a fourth end soon after three waits a minute from the third reload",
       {{0ms, 0ms}, {500ms, 0ms}, {1000ms, 0ms}, {1500ms, 59500ms}}},
      {"while paced, every end waits a minute from the reload before it",
       {{0ms, 0ms}, {500ms, 0ms}, {1000ms, 0ms}, {1500ms, 59500ms}, {61500ms, 59500ms},
        {121200ms, 59800ms}}},
      {"a page that lives a minute after its paced reload gets three quick reloads again",
       {{0ms, 0ms}, {500ms, 0ms}, {1000ms, 0ms}, {1500ms, 59500ms}, {121000ms, 0ms},
        {121500ms, 0ms}, {122000ms, 0ms}, {122500ms, 59500ms}}},
      {"ends 25 s apart never reach three within a minute",
       {{0ms, 0ms}, {25s, 0ms}, {50s, 0ms}, {75s, 0ms}, {100s, 0ms}, {125s, 0ms}}},
      {"ends 20 s apart keep to three within a minute",
       {{0ms, 0ms}, {20s, 0ms}, {40s, 0ms}, {60s, 0ms}, {80s, 0ms}}},
      {"a fourth end within the minute waits for the minute of the third reload",
       {{0ms, 0ms}, {10s, 0ms}, {20s, 0ms}, {30s, 50s}, {90s, 50s}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.story);
    ReloadPace pace;
    for (const auto& [ended, wait] : c.ends) {
      SCOPED_TRACE(ended.count());
      EXPECT_EQ(std::chrono::duration_cast<Ms>(pace.reload_after(kStart + ended)), wait);
    }
  }
}

// A page whose every load ends its web process a moment later, for ten minutes.
TEST(ReloadPace, APageThatAlwaysEndsItsProcessIsNeverReloadedMoreThanThreeTimesAMinute) {
  for (const Ms lives : {Ms(0), Ms(200), Ms(59000)}) {
    SCOPED_TRACE(lives.count());
    ReloadPace pace;
    std::vector<Clock::time_point> reloads;
    Clock::time_point ended = kStart;
    while (ended < kStart + 10min) {
      const auto wait = pace.reload_after(ended);
      EXPECT_LE(wait, ReloadPace::kWindow) << "a dead page waits a minute at most";
      reloads.push_back(ended + wait);
      ended = reloads.back() + lives;
    }
    for (std::size_t i = ReloadPace::kBurst; i < reloads.size(); ++i)
      EXPECT_GE(reloads[i] - reloads[i - ReloadPace::kBurst], ReloadPace::kWindow) << i;
    EXPECT_GE(reloads.size(), 10u) << "at least one reload a minute";
  }
}

}  // namespace
}  // namespace orvane
