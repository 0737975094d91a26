#include "platform/local_time.h"

#include "platform/posix/fd.h"

#include <time.h>

#include <cerrno>
#include <string>

namespace orvane {

Result<int> local_seconds_of_day(int64_t unix_seconds) {
  constexpr int64_t kDay = 86400;
  const time_t t = static_cast<time_t>(unix_seconds);
  tm local{};
  if (!localtime_r(&t, &local)) {
    return fail("local time of " + std::to_string(unix_seconds) + ": " + posix::errno_text(errno));
  }
  const int64_t offset = local.tm_gmtoff;
  if (offset <= -kDay || offset >= kDay) {
    return fail("local time offset " + std::to_string(offset) + " s is a day or more");
  }
  // From the offset rather than the broken-down fields, so that a leap second cannot
  // produce a 60th second.
  int64_t s = ((unix_seconds % kDay) + kDay) % kDay + offset;
  if (s < 0) s += kDay;
  if (s >= kDay) s -= kDay;
  return static_cast<int>(s);
}

}  // namespace orvane
