/*
 * Handles the setup page's command: it reads the `url` argument, takes the state's submissions
 * lock, and then checks, saves and opens the address. The address is normalized and health-checked
 * first, and each of these two failures is shown on the setup page. Unless the main window cannot
 * open, a changed origin then clears the registration, the address is saved, the main window and
 * workers open, and the setup window closes. The command always gets a reply, or a rejection when
 * the argument or the terminal state is missing.
 */
#include "terminal/startup/submit_server_url.h"

#include <memory>
#include <mutex>
#include <string>

#include "base/http_url_text.h"
#include "common/debug_log.h"
#include "common/server_address.h"
#include "common/server_file.h"
#include "health/health_check.h"
#include "host/print_host.h"
#include "registration/registration.h"
#include "shell/app.h"
#include "terminal/main_window/main_window.h"
#include "terminal/startup/show_setup_error.h"
#include "terminal/terminal_state.h"

namespace orvane {
namespace {

Status open_failed(Status failure) {
  debug_log("submit_server_url: open_main_window_and_workers failed: " + failure.error().message);
  return failure;
}

// Every failure returns a short status to the command. Only the invalid address and the
// unreachable server also put a readable message on the setup page.
Status submit(const shell::AppHandle& app, const std::string& raw) {
  const std::optional<Url> server_url = normalize_server_url(raw);
  if (!server_url) {
    const std::string shown = "'" + raw + "' is not a valid URL.";
    debug_log("submit_server_url: invalid url: " + shown);
    show_setup_error(app, shown);
    return fail("invalid url");
  }
  // A password in the address stays out of the log and off the screen.
  const std::string address = url_text_without_credentials(*server_url);

  if (const HealthResult healthy = check_health(*server_url); !healthy) {
    const std::string cause = healthy.error().text();
    debug_log("submit_server_url: health check failed: " + address + " (" + cause + ")");
    show_setup_error(app,
                     "Couldn't reach " + address + "\n" + cause + "\nCheck the server is running.");
    return fail("server unreachable");
  }

  // An earlier submission opened the main window meanwhile: nothing here may change what
  // that window stands on.
  if (Status can_open = main_window_can_open(app); !can_open) return open_failed(can_open);

  // The registration is cleared only when a saved address exists and it is not the same origin as
  // the new one; with nothing saved, nothing is cleared.
  if (const std::optional<Url> saved = load_saved_server_url();
      saved && !same_origin(*saved, *server_url)) {
    (void)clear_registration("the server URL changed", print_host(app).get());
  }
  (void)save_server_url(server_url->href());
  debug_log("submit_server_url: persisted url=" + address);

  if (Status opened = open_main_window_and_workers(app, *server_url); !opened)
    return open_failed(opened);
  if (const auto setup = app.window("setup")) (void)setup->close();
  debug_log("submit_server_url: main window opened, setup closed, OK");
  return {};
}

}  // namespace

void submit_server_url(shell::Command command) {
  const shell::AppHandle app = command.webview().app();
  const Result<std::string> raw = command.string_arg("url");
  if (!raw) {
    command.responder().reject(raw.error().message);
    return;
  }
  // The state lives as long as the application, which the command's handle keeps.
  const std::shared_ptr<TerminalState> state = terminal_state(app);
  if (!state) {
    command.responder().reject(std::string(kNoTerminalState));
    return;
  }
  // Held until the reply is sent, so a second submission waits for the whole check, save and open
  // of the first.
  const std::lock_guard one_at_a_time(state->submissions());
  command.responder().reply(submit(app, *raw));
}

}  // namespace orvane
