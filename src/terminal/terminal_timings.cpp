#include "terminal/terminal_timings.h"

#include <mutex>

namespace orvane {
namespace {

std::mutex timings_mutex;
TerminalTimings current_timings;

}  // namespace

TerminalTimings terminal_timings() {
  std::lock_guard lock(timings_mutex);
  return current_timings;
}

void set_terminal_timings_for_tests(const TerminalTimings& timings) {
  std::lock_guard lock(timings_mutex);
  current_timings = timings;
}

}  // namespace orvane
