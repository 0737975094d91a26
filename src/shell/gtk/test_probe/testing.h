#pragma once
// Probes for tests of code that uses the shell: waiting on the event loop and looking into
// an application or a window's web view. Only tests and benchmarks link them; the program
// never does.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace orvane::shell {

class AppHandle;
class Window;

namespace testing {

// Runs the event loop of the calling (main) thread until `done` answers true or `deadline`
// has passed; answers the last value of `done`.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds deadline = std::chrono::seconds(30));

// Whether the application holds a spare web view, made during a wait beside the loop and not
// yet taken by a window (main thread).
bool holds_spare_web_view(const AppHandle& app);

// Whether the window's web view stops top-level loads outside its top-frame origin before
// they are sent (the rule list is compiled and installed); main thread.
bool top_frame_rules_installed(const Window& window);

// Ends the web process of the window's web view from the program's side, as a test's way to
// the window's WebProcessTerminated event.
Status end_web_process(const Window& window);

// Hides the window (unmapped, as one not shown yet), its web view and page staying as they are.
Status hide_window(const Window& window);

// How many downloads wait for their turn to be asked about, behind the one being asked (main
// thread).
std::size_t waiting_downloads(const AppHandle& app);

// A Save dialog on the screen, as a person sees it.
struct ShownSaveDialog {
  std::string parent;  // the label of the application's window it is transient for, or empty
  bool modal = false;
  std::string folder;  // the folder it shows
  std::string name;    // the file-name field
};

// The application's Save dialogs on the screen now (main thread).
std::vector<ShownSaveDialog> shown_save_dialogs(const AppHandle& app);

// Answers the one Save dialog on the screen as a person would: saves under `name` in the
// folder it shows, or cancels it (none). Fails when not exactly one is shown (main thread).
Status answer_save_dialog(const std::optional<std::string>& name);

// Cancels every Save dialog on the screen, as a test's clean-up (main thread).
void cancel_save_dialogs();

}  // namespace testing
}  // namespace orvane::shell
