#pragma once
// The application: builder, event loop, run events and the handle that every thread copies.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/authority.h"
#include "shell/command.h"
#include "shell/context.h"
#include "shell/facility.h"
#include "shell/geometry.h"
#include "shell/monitor_source.h"
#include "shell/window.h"

namespace orvane::shell {

namespace detail {
class AppCore;
struct AppSettings;
}

enum class RunEventKind {
  Ready,          // the event loop runs; the setup hook has run
  WindowEvent,    // an event of one window (see `window_event`)
  ExitRequested,  // an exit or restart was asked for, or the last window closed
  Exit,           // once: the event loop has ended; clean-up and process end follow
};

struct RunEvent {
  RunEventKind kind = RunEventKind::Ready;
  std::optional<WindowEvent> window_event;  // WindowEvent only
  // ExitRequested and Exit: the code asked for; none when the last window closed.
  std::optional<int> exit_code;
  bool restart = false;  // ExitRequested and Exit: a restart was asked for
};

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

  const AppContext& context() const;
  // The arguments the program was started with, the program path first.
  const std::vector<std::string>& args() const;

  // Runs `task` on the main thread: at once when called there, else posted to the loop.
  // Fails once the event loop has ended (the task is then dropped).
  Status run_on_main_thread(std::function<void()> task) const;
  bool on_main_thread() const;

  // Runs `task` on a detached thread of its own (`start_detached_thread`); a failure says
  // "cannot start a task thread: " before the system's reason.
  Status spawn(std::function<void()> task) const;
  // Runs `work` on a thread of its own and returns once it has returned. Meanwhile the main
  // thread, when it is the caller, keeps the event loop turning, so what the loop serves
  // (posted tasks, web processes starting up) goes on during a blocking call; the first
  // such wait that lasts more than a moment also starts the web process that the next
  // window will use, showing nothing.
  // Elsewhere, or when no thread can be started, `work` runs on the calling thread.
  void run_beside_loop(std::function<void()> work) const;

  // Asks the loop to end with `code`; when that request cannot be posted, cleans up and
  // ends the process with `code` at once.
  void exit(int code) const;
  // Ends the loop through the exit event, cleans up, starts this executable again with the
  // same arguments (then this process ends with 0).
  void restart() const;
  // The shell's clean-up (facilities' clean-up, hot keys released); runs once.
  void cleanup() const;
  // Clean-up, then the end of the process with `code`, without static destructors.
  [[noreturn]] void exit_now(int code) const;

  std::optional<Window> window(std::string_view label) const;
  std::vector<Window> windows() const;
  // Every monitor, in the platform's order.
  Result<std::vector<Monitor>> monitors() const;

  // Adds a capability to the live grants (under their lock).
  Status add_capability(const Capability& capability) const;
  const Authority& authority() const;

  // The registered facility of type T, or null.
  template <class T>
  std::shared_ptr<T> facility() const {
    for (const auto& f : facilities())
      if (auto typed = std::dynamic_pointer_cast<T>(f)) return typed;
    return nullptr;
  }
  const std::vector<std::shared_ptr<Facility>>& facilities() const;

  const std::shared_ptr<detail::AppCore>& core() const { return core_; }

 private:
  std::shared_ptr<detail::AppCore> core_;
};

// Runs `body` on a plain thread with the platform's default stack, which nobody joins. Fails
// with the system's reason alone when no thread can be started; `body` is then dropped.
Status start_detached_thread(std::function<void()> body);

using SetupHook = std::function<Status(const AppHandle& app)>;
// Takes one line of what the shell did in place of what it was asked to, and why.
using LogSink = std::function<void(const std::string& line)>;
using RunEventCallback = std::function<void(const AppHandle& app, const RunEvent& event)>;

class App;

class AppBuilder {
 public:
  AppBuilder();
  ~AppBuilder();
  AppBuilder(AppBuilder&&) noexcept;
  AppBuilder& operator=(AppBuilder&&) noexcept;

  // Facilities are set up in the order they are registered.
  AppBuilder& facility(std::shared_ptr<Facility> facility);
  AppBuilder& command_handler(CommandHandler handler);
  // Runs once on the main thread when the loop is ready; a failure ends the program (1).
  AppBuilder& setup(SetupHook hook);
  // Keeps no web data on disk (for tests).
  AppBuilder& ephemeral_web_data(bool ephemeral);
  // On (WebKit's own default), pages are drawn through WebKit's compositor; off, every web
  // view draws without it, which costs less memory and CPU where there is no GPU to help.
  // Off holds for the rest of the process (WebKit decides it once) and for the processes
  // it starts.
  AppBuilder& compositing(bool on);
  // Answers in place of the display's monitors (tests stand in for a second monitor).
  AppBuilder& monitor_source(MonitorSource source);
  // Where the shell writes its fallbacks, on the main thread; without one, nowhere.
  AppBuilder& log(LogSink sink);

  // Builds the application on the calling thread, which becomes the main thread.
  Result<App> build(AppContext context);

  struct Parts;

 private:
  // What the back end's `build` makes its core of.
  detail::AppSettings take_settings();

  std::unique_ptr<Parts> parts_;
};

class App {
 public:
  explicit App(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

  AppHandle handle() const { return AppHandle(core_); }

  // Runs the loop until it ends, delivering run events to `callback` after the shell's own
  // handling, then cleans up and ends the process (or starts it again). Never returns.
  [[noreturn]] void run(RunEventCallback callback);

  // For tests: the ready step (setup hook, ready event) without entering the loop, and the
  // loop until it ends, answering the exit code instead of ending the process.
  Status start(RunEventCallback callback = {});
  int run_until_exit();

 private:
  std::shared_ptr<detail::AppCore> core_;
};

}  // namespace orvane::shell
