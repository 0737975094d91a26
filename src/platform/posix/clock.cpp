#include "platform/clock.h"

#include <time.h>

namespace orvane {
namespace {

class SystemClock final : public Clock {
 public:
  int64_t nanoseconds_since_epoch() const override {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  }
};

}  // namespace

int64_t Clock::unix_seconds() const {
  const int64_t ns = nanoseconds_since_epoch();
  return ns < 0 ? 0 : ns / 1'000'000'000;
}

const Clock& system_clock() {
  // Stateless and never destroyed: threads still logging while the process ends may read it.
  static const SystemClock* const clock = new SystemClock;
  return *clock;
}

int64_t unix_seconds() { return system_clock().unix_seconds(); }

}  // namespace orvane
