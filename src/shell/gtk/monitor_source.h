#pragma once
// Where the back end takes its monitors from when not from the display: a stand-in for a
// second monitor, which a test machine's X server cannot give.

#include <functional>
#include <optional>
#include <vector>

#include "base/result.h"
#include "shell/geometry.h"

namespace orvane::shell {

class Window;

// Empty functions leave the platform's answers.
struct MonitorSource {
  std::function<Result<std::vector<Monitor>>()> all;
  std::function<Result<std::optional<Monitor>>(const Window& window)> of_window;
};

namespace gtk {
// The one source of the process (monitors.cpp); only the test probes ever fill it.
MonitorSource& monitor_source();
}  // namespace gtk

}  // namespace orvane::shell
