#pragma once
// What the print host's exit code means and whether it is started again.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/supervisor_timings.h"

namespace orvane {

enum class PrintHostExitCode { Clean, HandshakeRefused, AnotherHostRunning, ServiceMode, Crash };

PrintHostExitCode classify_exit_code(uint32_t code);

// "exit code: 5"; codes with the highest bit set in hexadecimal, "exit code: 0xc0000005".
std::string exit_status_text(uint32_t code);

// Either a wait before the next start, or the reason for giving up.
struct RestartDecision {
  std::optional<std::chrono::nanoseconds> wait;
  std::string_view give_up_reason;
};

// The restart bookkeeping of one supervisor; it lives as long as that supervisor and is
// never reset.
class RestartPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RestartPolicy(const SupervisorTimings& timings) : timings_(timings) {}

  // `now` is the monotonic time at which the exit was seen.
  RestartDecision on_exit(uint32_t code, Clock::time_point now);

 private:
  SupervisorTimings timings_;
  unsigned another_host_restarts_ = 0;
  std::optional<Clock::time_point> crash_window_start_;
  unsigned crashes_in_window_ = 0;
};

}  // namespace orvane
