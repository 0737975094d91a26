#pragma once
// The fixed times of start-up waits and of the connection monitor. The program uses the
// defaults; tests build their terminal state with shorter ones.

#include <chrono>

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

}  // namespace orvane
