#pragma once
// Monitors (monitors.cpp). Internal to src/shell/gtk.

#include <optional>
#include <vector>

#include "base/result.h"
#include "shell/geometry.h"
#include "shell/window.h"

namespace orvane::shell::gtk {

Result<std::vector<Monitor>> platform_monitors();
Result<std::optional<Monitor>> platform_monitor_of(const Window& window);

}  // namespace orvane::shell::gtk
