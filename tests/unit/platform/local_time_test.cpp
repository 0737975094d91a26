// The local time of day by the system's time-zone rules, which the update schedule reads.

#include "platform/local_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>

namespace orvane {
namespace {

class LocalTime : public ::testing::Test {
 protected:
  ~LocalTime() override {
    ::unsetenv("TZ");
    ::tzset();
  }
  static std::optional<int> at(const char* tz, int year, int month, int day, int hour, int minute,
                               int second) {
    ::setenv("TZ", tz, 1);
    ::tzset();
    tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    const auto local = local_seconds_of_day(static_cast<int64_t>(::timegm(&utc)));
    // A failure says why.
    if (!local) {
      EXPECT_FALSE(local.error().message.empty());
    }
    return local ? std::optional<int>(*local) : std::nullopt;
  }
};

TEST_F(LocalTime, TheLocalDayCountsNotTheUtcDay) {
  EXPECT_EQ(at("UTC0", 2026, 12, 16, 3, 0, 0), 10800);
  EXPECT_EQ(at("UTC0", 2026, 12, 16, 2, 59, 59), 10799);
  EXPECT_EQ(at("<+05>-5", 2026, 12, 16, 22, 15, 0), 3 * 3600 + 15 * 60);
  EXPECT_EQ(at("<-05>5", 2026, 12, 16, 8, 30, 0), 3 * 3600 + 30 * 60);
  EXPECT_EQ(at("<+0530>-5:30", 2026, 12, 16, 21, 30, 0), 3 * 3600);
  EXPECT_EQ(at("<-0930>9:30", 2026, 12, 16, 0, 0, 0), 14 * 3600 + 30 * 60);
  EXPECT_EQ(at("UTC0", 1970, 1, 1, 0, 0, 0), 0);
}

TEST_F(LocalTime, DaylightSavingTimeFollowsTheWallClock) {
  const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
  EXPECT_EQ(at(berlin, 2026, 7, 1, 1, 30, 0), 3 * 3600 + 30 * 60);   // CEST, UTC+2
  EXPECT_EQ(at(berlin, 2026, 1, 15, 2, 30, 0), 3 * 3600 + 30 * 60);  // CET, UTC+1
  EXPECT_EQ(at(berlin, 2026, 7, 1, 2, 30, 0), 4 * 3600 + 30 * 60);
}

TEST_F(LocalTime, AnOffsetOfADayOrMoreGivesNoTime) {
  EXPECT_EQ(at("<+24>-24", 2026, 12, 16, 3, 0, 0), std::nullopt);
  EXPECT_EQ(at("<-24>24", 2026, 12, 16, 3, 0, 0), std::nullopt);
  // Just under a day still counts: 03:02 UTC is 03:01 on the next local day.
  EXPECT_EQ(at("<+2359>-23:59", 2026, 12, 16, 3, 2, 0), 3 * 3600 + 60);
}

}  // namespace
}  // namespace orvane
