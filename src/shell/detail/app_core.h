#pragma once
// The back end behind an application handle: the whole interface a platform implements once
// (`CoreBase` does the part that is the same everywhere).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "shell/authority.h"
#include "shell/command.h"
#include "shell/context.h"
#include "shell/detail/window_ref.h"
#include "shell/facility.h"
#include "shell/geometry.h"
#include "shell/monitor_source.h"
#include "shell/window.h"

namespace orvane::shell::detail {

// What an application builder collected, handed to the back end that builds the core.
struct AppSettings {
  std::vector<std::shared_ptr<Facility>> facilities;
  CommandHandler handler;
  SetupHook setup;
  bool ephemeral = false;
  bool compositing = true;
  MonitorSource monitors;
  LogSink log;
};

// A window to build, checked: `uri` is absolute and carries no user information.
struct WindowSettings {
  std::string label;
  std::string uri;
  std::optional<std::string> title;
  std::optional<LogicalSize> inner_size;
  bool resizable = true;
  std::optional<LogicalPosition> position;
  bool focused = true;
  std::optional<std::string> user_agent;
  std::vector<std::string> init_scripts;
  std::optional<SiteCredentials> credentials;
  WebViewEnvironment environment;  // none: the application's own
  std::optional<Url> top_frame_origin;
  bool top_frame_page_only = false;  // only the path of `top_frame_origin`, without a query
  ViewHooks hooks;
};

class AppCore {
 public:
  virtual ~AppCore() = default;
  virtual const AppContext& context() const = 0;
  virtual const std::vector<std::string>& args() const = 0;
  virtual Status run_on_main_thread(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;
  // See `AppHandle::run_beside_loop`; a core without a loop of its own runs `work` in place.
  virtual void run_beside_loop(std::function<void()> work) { work(); }
  // The loop has ended: the main thread takes no more tasks.
  virtual bool loop_ended() const = 0;
  // An exit or restart has been asked for.
  virtual bool exiting() const = 0;
  // false when the request could not be posted (the loop has ended).
  virtual bool request_exit(int code, bool restart) = 0;
  virtual void cleanup() = 0;
  [[noreturn]] virtual void exit_now(int code) = 0;
  // Clean-up, then this executable again with the same arguments.
  [[noreturn]] virtual void restart_now() = 0;
  virtual std::optional<Window> window(std::string_view label) = 0;
  virtual std::vector<Window> windows() = 0;
  virtual Result<std::vector<Monitor>> monitors() = 0;
  // The monitor that holds the window (main thread); none when the platform cannot tell.
  virtual Result<std::optional<Monitor>> monitor_of(const Window& window) = 0;
  virtual Status add_capability(const Capability& capability) = 0;
  virtual const Authority& authority() const = 0;
  virtual const std::vector<std::shared_ptr<Facility>>& facilities() const = 0;
  virtual const CommandHandler& command_handler() const = 0;

  // The loop. `start` runs the setup hook and delivers the ready event (once);
  // `run_until_exit` runs the loop until it ends and answers the exit code.
  virtual Status start(RunEventCallback callback) = 0;
  virtual int run_until_exit() = 0;
  // A stop of the session or the service and ^C end the loop through the exit event.
  virtual void watch_exit_signals() = 0;
  // After the loop: clean-up, then the process ends or starts again as requested.
  [[noreturn]] virtual void finish() = 0;

  // Makes the window and its web view and loads its address (main thread). Fails when a
  // window with the label exists.
  virtual Result<Window> build_window(WindowSettings settings) = 0;
};

// The last step of every back end's `AppBuilder::build`: the facilities are set up, in order.
Result<App> set_up_app(std::shared_ptr<AppCore> core);

}  // namespace orvane::shell::detail
