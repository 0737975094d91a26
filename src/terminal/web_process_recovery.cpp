/*
 * Loads a window's page again after its web process ends. Each window gets a shared Recovery
 * record that its event listener holds. A termination event writes a log line and, unless a reload
 * is already pending, asks ReloadPace for a delay, marks a reload pending, and spawns a thread
 * that sleeps for that delay and then runs the reload on the main thread. The reload clears the
 * pending mark, finds the window through a weak reference, and navigates to the address the page
 * callback gives.
 */
#include "terminal/web_process_recovery.h"

#include <memory>
#include <string>
#include <thread>

#include "common/debug_log.h"
#include "terminal/reload_pace.h"

namespace orvane {
namespace {

struct Recovery {
  RecoveryPage page;
  ReloadPace pace;
  // A reload is on its way: a further end before it changes nothing.
  bool pending = false;
  // The time the pending reload is due, kept so that a further end can log how long is left.
  ReloadPace::Clock::time_point due;
};

const char* reason_text(shell::WebProcessTermination reason) {
  switch (reason) {
    case shell::WebProcessTermination::ExceededMemoryLimit:
      return "exceeded its memory limit";
    case shell::WebProcessTermination::EndedByProgram:
      return "ended by the program";
    case shell::WebProcessTermination::Unresponsive:
      return "unresponsive";
    case shell::WebProcessTermination::NetworkProcessEnded:
      return "its network process ended";
    case shell::WebProcessTermination::Crashed:
      break;
  }
  // Crashed, and any value outside the listed cases, is reported as crashed.
  return "crashed";
}

std::string when_text(ReloadPace::Clock::duration wait) {
  if (wait <= ReloadPace::Clock::duration::zero()) return "";
  // Rounded up, so a wait is never shown shorter than it is: a wait of 1.2 s prints " in 2 s", and
  // zero or less prints nothing.
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
  return " in " + std::to_string(seconds) + " s";
}

void reload(const std::weak_ptr<shell::detail::WindowRef>& weak, Recovery& state) {
  // Cleared first, so that even when the window is gone or no address comes back, the next end
  // schedules a new reload.
  state.pending = false;
  const auto ref = weak.lock();
  if (!ref) return;
  const shell::WebView webview(ref);
  const auto url = state.page(webview);
  if (!url) {
    debug_log("window " + webview.label() + " cannot load its page again: " + url.error().message);
    return;
  }
  // A window destroyed meanwhile refuses.
  (void)webview.navigate(*url);
}

// The reload runs on the main thread after `wait`, never inside the web view's own signal.
Status schedule(const shell::AppHandle& app, ReloadPace::Clock::duration wait,
                std::function<void()> task) {
  return app.spawn([app, wait, task] {
    if (wait > ReloadPace::Clock::duration::zero()) std::this_thread::sleep_for(wait);
    (void)app.run_on_main_thread(task);
  });
}

}  // namespace

void recover_web_process(const shell::Window& window, RecoveryPage page) {
  auto state = std::make_shared<Recovery>();
  state->page = std::move(page);
  // The window's own listener must not keep the window alive.
  const std::weak_ptr<shell::detail::WindowRef> weak = window.ref();
  const shell::AppHandle app = window.app();
  (void)window.on_event([state, weak, app](const shell::WindowEvent& event) {
    if (event.kind != shell::WindowEventKind::WebProcessTerminated) return;
    const auto now = ReloadPace::Clock::now();
    const std::string ended =
        event.termination == shell::WebProcessTermination::NetworkProcessEnded
            ? "network process of window " + event.label + " ended"
            : "web process of window " + event.label + " ended (" + reason_text(event.termination) + ")";
    if (state->pending) {
      debug_log(ended + "; its page loads again" + when_text(state->due - now));
      return;
    }
    const auto wait = state->pace.reload_after(now);
    state->pending = true;
    state->due = now + wait;
    debug_log(ended + "; loading its page again" + when_text(wait));
    // When no thread can start, the pending mark is undone so that the next end can try again.
    if (const Status scheduled = schedule(app, wait, [state, weak] { reload(weak, *state); }); !scheduled) {
      state->pending = false;
      debug_log("ERROR: window " + event.label + " cannot load its page again: " + scheduled.error().message);
    }
  });
}

}  // namespace orvane
