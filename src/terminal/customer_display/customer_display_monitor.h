#pragma once
// Where the customer display goes: the monitor that does not hold the main window.

#include <optional>
#include <vector>

#include "shell/geometry.h"

namespace orvane {

// The first monitor of `all`, in the platform's order, whose top-left corner differs from
// that of the main window's monitor; none when the main window's monitor is unknown or no
// monitor stands elsewhere.
std::optional<shell::Monitor> customer_display_monitor(const std::optional<shell::Monitor>& main_monitor,
                                                       const std::vector<shell::Monitor>& all);

}  // namespace orvane
