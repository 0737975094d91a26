/*
 * Opens the main window at most once at a time. It claims the opening in the terminal state, and a
 * guard ends that claim on every return. It then builds the window with the server credentials
 * from its address, the navigation and popup hooks and the print and update workers. The workers
 * start only after the window is built. main_window_can_open checks the same conditions without
 * claiming anything.
 */
#include "terminal/main_window/main_window.h"

#include <memory>

#include "common/debug_log.h"
#include "common/server_address.h"
#include "host/print_host.h"
#include "platform/clock.h"
#include "registration/registration.h"
#include "terminal/customer_display/customer_display.h"
#include "terminal/main_window/connection_monitor.h"
#include "terminal/main_window/main_window_hooks.h"
#include "terminal/main_window/main_window_page.h"
#include "terminal/main_window/navigation_guard.h"
#include "terminal/main_window/remote_capability.h"
#include "terminal/main_window/reset_shortcut.h"
#include "terminal/main_window/save_download.h"
#include "terminal/terminal_state.h"
#include "terminal/web_process_recovery.h"
#include "update/schedule.h"

namespace orvane {
namespace {

// The destructor runs on every return after the claim, failures included, so a failed build never
// leaves the opening marked.
struct OpeningGuard {
  TerminalState& state;
  ~OpeningGuard() { state.end_main_window_opening(); }
};

void start_workers(const shell::AppHandle& app, const TerminalState& state, const Url& server_url,
                   const std::optional<std::string>& registration,
                   const std::string& shell_version) {
  // The print host starts only when a registration was loaded and a host is available.
  if (const auto host = print_host(app); registration && host) {
    host->start(server_url, *registration, shell_version);
  }

  // Not `spawn`: the log line gives the system's reason alone.
  if (const Status started =
          shell::start_detached_thread([app, server_url] { monitor_connection(app, server_url); });
      !started) {
    debug_log("ERROR: the connection monitor could not start: " + started.error().message);
  }
  (void)app.spawn([app, server_url, checker = state.update_checker()] {
    update_loop(app, server_url, checker);
  });
  register_reset_shortcut(app);
}

}  // namespace

Status open_main_window_and_workers(const shell::AppHandle& app, const Url& server_url) {
  const std::shared_ptr<TerminalState> state = terminal_state(app);
  if (!state) return fail(std::string(kNoTerminalState));
  // The claim fails while another opening is under way; the window check that follows catches a
  // main window that is already open.
  if (!state->begin_main_window_opening()) return fail(shell::label_taken_text("main"));
  OpeningGuard guard{*state};
  if (app.window("main")) return fail(shell::label_taken_text("main"));

  const Url first_url = main_window_url(server_url, unix_seconds());
  const std::string shell_version = app.context().package.version;

  // The current server address and the remote capability are set before the build and stay set if
  // the build fails.
  state->set_current_server_url(server_url);
  add_remote_capability_once(app, *state, server_url);
  const std::optional<std::string> registration = load_registration(origin_text(server_url));

  // The address keeps its user information; the window answers the server's login with it.
  auto built = shell::WindowBuilder(app, "main", shell::WindowUrl::external(first_url))
                   .credentials_from_url()
                   .title("Orvane Terminal")
                   .init_script(main_window_init_script(server_url, shell_version, registration, machine_name()))
                   .user_agent(main_window_user_agent(shell_version))
                   .inner_size(1280, 800)
                   .resizable(true)
                   .on_navigation([server_url](const Url& target) {
                     return main_window_navigation_guard(server_url, target);
                   })
                   .top_frame_origin(server_url)
                   .on_document_title(main_window_title_hook)
                   .on_new_window([app, server_url](const Url& url, const shell::NewWindowFeatures& features) {
                     return handle_new_window_request(app, server_url, url, features);
                   })
                   .on_download(save_download_as)
                   .build();
  if (!built) return std::unexpected(built.error());

  (void)built->on_event([app](const shell::WindowEvent& event) { main_window_event_hook(app, event); });
  // The reload address is worked out again, with the current time, each time the web process is
  // recovered.
  recover_web_process(*built, [server_url](const shell::WebView& webview) -> Result<Url> {
    auto shown = webview.url();
    return main_window_reload_url(server_url, shown ? std::optional<Url>(*shown) : std::nullopt, unix_seconds());
  });
  start_workers(app, *state, server_url, registration, shell_version);
  return {};
}

// This only reports the state at the time of the call; it claims nothing, so the opening can still
// be refused later.
Status main_window_can_open(const shell::AppHandle& app) {
  const std::shared_ptr<TerminalState> state = terminal_state(app);
  if (!state) return fail(std::string(kNoTerminalState));
  if (state->main_window_opening() || app.window("main"))
    return fail(shell::label_taken_text("main"));
  return {};
}

}  // namespace orvane
