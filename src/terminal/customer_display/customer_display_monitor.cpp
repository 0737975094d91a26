/*
 * Picks the customer display's monitor by comparing top-left corners only, so any monitor at the
 * main monitor's position counts as the same one.
 */
#include "terminal/customer_display/customer_display_monitor.h"

namespace orvane {

std::optional<shell::Monitor> customer_display_monitor(const std::optional<shell::Monitor>& main_monitor,
                                                       const std::vector<shell::Monitor>& all) {
  if (!main_monitor) return std::nullopt;
  for (const auto& monitor : all)
    if (monitor.position != main_monitor->position) return monitor;
  return std::nullopt;
}

}  // namespace orvane
