#pragma once
// The fixed times of start-up waits and of the connection monitor. The program uses the
// defaults; tests register shorter ones with the application.

#include <chrono>
#include <mutex>
#include <string_view>

#include "shell/app.h"
#include "shell/facility.h"

namespace orvane {

struct TerminalTimings {
  // Between the end of one failed probe and the start of the next.
  std::chrono::nanoseconds probe_pause = std::chrono::seconds(2);
  // How long a known address is waited for, and the local default server.
  std::chrono::nanoseconds health_wait = std::chrono::seconds(60);
  std::chrono::nanoseconds discovery_wait = std::chrono::seconds(20);
  // Before each check of the connection monitor, the first included.
  std::chrono::nanoseconds monitor_interval = std::chrono::seconds(30);
};

// Other timings for one application; they may be changed while it runs (the monitor reads
// them before each check).
class TerminalTimingsFacility : public shell::Facility {
 public:
  explicit TerminalTimingsFacility(const TerminalTimings& timings = {}) : timings_(timings) {}
  std::string_view name() const override { return "terminal-timings"; }
  TerminalTimings get() const;
  void set(const TerminalTimings& timings);

 private:
  mutable std::mutex mutex_;
  TerminalTimings timings_;
};

// The application's registered timings; the defaults when it has none.
TerminalTimings terminal_timings(const shell::AppHandle& app);

}  // namespace orvane
