#pragma once
// Hooks for tests of code that uses the shell: waiting on the event loop and standing in
// for what a test machine lacks (a second monitor).

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "base/result.h"
#include "shell/geometry.h"

namespace orvane::shell {

class AppHandle;
class Window;

namespace testing {

// Runs the event loop of the calling (main) thread until `done` answers true or `deadline`
// has passed; answers the last value of `done`.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds deadline = std::chrono::seconds(30));

// Replaces the platform's monitors: the list and the monitor of a window. Empty functions
// bring the platform's answers back.
struct MonitorSource {
  std::function<Result<std::vector<Monitor>>()> all;
  std::function<Result<std::optional<Monitor>>(const Window& window)> of_window;
};
void set_monitor_source(MonitorSource source);

// Whether the application holds a spare web view, made during a wait beside the loop and not
// yet taken by a window (main thread).
bool holds_spare_web_view(const AppHandle& app);

// For comparisons in benchmarks: bare message handlers on the window's web view, outside the
// command channel, that answer at once: "bare" answers every message [id, ...] by calling
// the page's `window.__bareReply(id)`, "bare_reply" resolves the page's postMessage promise
// with null through WebKit's message reply. Installed for the view's next page.
Status install_bare_echo(const Window& window);

// Whether the window's web view stops top-level loads outside its top-frame origin before
// they are sent (the rule list is compiled and installed); main thread.
bool top_frame_rules_installed(const Window& window);

// Ends the web process of the window's web view from the program's side, as a test's way to
// the window's WebProcessTerminated event.
Status end_web_process(const Window& window);

}  // namespace testing
}  // namespace orvane::shell
