#pragma once
// A stand-in for the display's monitors, handed to the application when it is built: a test
// machine's X server cannot give a second monitor.

#include <functional>
#include <optional>
#include <vector>

#include "base/result.h"
#include "shell/geometry.h"

namespace orvane::shell {

class Window;

// The list of monitors and the monitor of a window; an empty function leaves the display's
// answer.
struct MonitorSource {
  std::function<Result<std::vector<Monitor>>()> all;
  std::function<Result<std::optional<Monitor>>(const Window& window)> of_window;
};

}  // namespace orvane::shell
