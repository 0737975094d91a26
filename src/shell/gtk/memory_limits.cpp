// What WebKit's processes may hold. A runaway page, or a server that streams a body without
// end, would otherwise grow a web or network process until the system's out-of-memory killer
// ends some process of the till's, or another program's, long after the machine has stalled.
// WebKit ends a process past its limit itself; the window then loads its page again.
//
// Sized for a till: an SPA with a 4K canvas and a grid of a few hundred rows takes well under
// half of a web process's limit, and a network process holds little of its own. Checked
// often: a body streamed as fast as it is read grows the network process by 200 to 500 MB a
// second, which WebKit's default of 30 s would let reach gigabytes; the web process's check,
// which walks more memory, runs once a second.

#include "shell/gtk/memory_limits.h"

namespace orvane::shell::gtk {

namespace {

constexpr guint kWebProcessLimitMiB = 1536;
constexpr double kWebProcessPollSeconds = 1;
constexpr guint kNetworkProcessLimitMiB = 512;
constexpr double kNetworkProcessPollSeconds = 0.5;
// Fractions of the limit: caches are given back from the first, critical memory from the
// second, and the process is ended at the limit itself.
constexpr double kConservative = 0.5;
constexpr double kStrict = 0.75;
constexpr double kKill = 1.0;

MemoryPressureSettings settings_with(guint limit_mib, double poll_seconds) {
  MemoryPressureSettings settings(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), limit_mib);
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), kConservative);
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), kStrict);
  webkit_memory_pressure_settings_set_kill_threshold(settings.get(), kKill);
  webkit_memory_pressure_settings_set_poll_interval(settings.get(), poll_seconds);
  return settings;
}

}  // namespace

void limit_network_process_memory() {
  const MemoryPressureSettings settings =
      settings_with(kNetworkProcessLimitMiB, kNetworkProcessPollSeconds);
  webkit_website_data_manager_set_memory_pressure_settings(settings.get());
}

MemoryPressureSettings web_process_memory_limit() {
  return settings_with(kWebProcessLimitMiB, kWebProcessPollSeconds);
}

}  // namespace orvane::shell::gtk
