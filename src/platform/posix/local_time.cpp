#include "platform/local_time.h"

#include <time.h>

namespace orvane {

std::optional<int> local_seconds_of_day(int64_t unix_seconds) {
  constexpr int64_t kDay = 86400;
  const time_t t = static_cast<time_t>(unix_seconds);
  tm local{};
  if (!localtime_r(&t, &local)) return std::nullopt;
  const int64_t offset = local.tm_gmtoff;
  if (offset <= -kDay || offset >= kDay) return std::nullopt;
  // From the offset rather than the broken-down fields, so that a leap second cannot
  // produce a 60th second.
  int64_t s = ((unix_seconds % kDay) + kDay) % kDay + offset;
  if (s < 0) s += kDay;
  if (s >= kDay) s -= kDay;
  return static_cast<int>(s);
}

}  // namespace orvane
