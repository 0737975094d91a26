/*
 * Maps the print host's exit codes to kinds, formats them for the log, and decides after each exit
 * whether a restart follows. A clean exit, a refused handshake or service mode ends supervision. A
 * host that is already running is retried a bounded number of times. Crashes restart until too
 * many fall within one window.
 */
#include "host/exit_policy.h"

#include <algorithm>
#include <cstdio>

namespace orvane {
namespace {

// Counted over the policy's whole life and never reset, so exits one to five of this kind restart
// and the sixth gives up.
constexpr unsigned kMaxAnotherHostRestarts = 5;
// The first crash opens a window with a count of 1; the second and third raise it to 3, and a
// fourth inside the window gives up.
constexpr unsigned kMaxCrashesPerWindow = 3;

}  // namespace

PrintHostExitCode classify_exit_code(uint32_t code) {
  switch (code) {
    case 0:
      return PrintHostExitCode::Clean;
    case 2:
      return PrintHostExitCode::HandshakeRefused;
    case 3:
      return PrintHostExitCode::AnotherHostRunning;
    case 4:
      return PrintHostExitCode::ServiceMode;
    default:
      return PrintHostExitCode::Crash;
  }
}

std::string exit_status_text(uint32_t code) {
  if (code <= 0x7FFFFFFFu) return "exit code: " + std::to_string(code);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(code));
  return std::string("exit code: ") + hex;
}

RestartDecision RestartPolicy::on_exit(uint32_t code, Clock::time_point now) {
  switch (classify_exit_code(code)) {
    case PrintHostExitCode::Clean:
      return {std::nullopt, "it exited cleanly"};
    case PrintHostExitCode::HandshakeRefused:
      return {std::nullopt, "it refused the handshake"};
    case PrintHostExitCode::ServiceMode:
      return {std::nullopt, "it was started in service mode"};
    case PrintHostExitCode::AnotherHostRunning:
      if (another_host_restarts_ >= kMaxAnotherHostRestarts) {
        return {std::nullopt,
                "another print host still runs for this terminal (another desktop session?)"};
      }
      ++another_host_restarts_;
      return {timings_.another_host_delay, {}};
    case PrintHostExitCode::Crash:
      break;
  }
  // The window does not slide: it is measured from its first crash.
  const auto since_start = crash_window_start_
                               ? std::max(Clock::duration::zero(), now - *crash_window_start_)
                               : Clock::duration::zero();
  // Once crash_window has passed since the window's first crash, a new window opens: with 60 s,
  // crashes at 0, 10 and 70 s count 1, 2, 1.
  if (!crash_window_start_ || since_start > timings_.crash_window) {
    crash_window_start_ = now;
    crashes_in_window_ = 1;
    return {timings_.crash_delay, {}};
  }
  if (crashes_in_window_ >= kMaxCrashesPerWindow) return {std::nullopt, "it crashed too often"};
  ++crashes_in_window_;
  return {timings_.crash_delay, {}};
}

}  // namespace orvane
