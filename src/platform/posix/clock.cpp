#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <mutex>

namespace orvane {
namespace {

std::mutex test_clock_mutex;
std::function<int64_t()> test_clock;  // guarded by test_clock_mutex
std::atomic<bool> test_clock_set{false};

int64_t system_nanoseconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

int64_t unix_seconds() {
  int64_t ns;
  if (test_clock_set.load(std::memory_order_acquire)) {
    std::lock_guard lock(test_clock_mutex);
    ns = test_clock ? test_clock() : system_nanoseconds();
  } else {
    ns = system_nanoseconds();
  }
  return ns < 0 ? 0 : ns / 1'000'000'000;
}

void set_clock_for_tests(std::function<int64_t()> nanoseconds_since_epoch) {
  std::lock_guard lock(test_clock_mutex);
  test_clock_set.store(static_cast<bool>(nanoseconds_since_epoch), std::memory_order_release);
  test_clock = std::move(nanoseconds_since_epoch);
}

}  // namespace orvane
