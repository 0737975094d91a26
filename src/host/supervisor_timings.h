#pragma once
// The fixed times of the print host's supervision.

#include <chrono>

namespace orvane {

struct SupervisorTimings {
  std::chrono::nanoseconds poll = std::chrono::milliseconds(500);
  std::chrono::nanoseconds crash_delay = std::chrono::seconds(2);
  std::chrono::nanoseconds another_host_delay = std::chrono::seconds(5);
  std::chrono::nanoseconds crash_window = std::chrono::seconds(60);
};

}  // namespace orvane
