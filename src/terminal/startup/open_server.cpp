#include "terminal/startup/open_server.h"

#include "base/http_url_text.h"
#include "common/server_file.h"
#include "health/health_check.h"
#include "shell/dialogs.h"
#include "terminal/main_window/main_window.h"
#include "terminal/startup/startup_windows.h"
#include "terminal/terminal_state.h"

namespace orvane {
namespace {

// Asks "Server unreachable" until the server answers a retry or the user leaves.
void ask_retry_until_healthy(const WaitCompletion& completion) {
  const auto dialogs = completion.app.facility<shell::DialogFacility>();
  // A password in the address stays off the screen.
  const std::string text = "Cannot reach the Orvane server at " +
                           url_text_without_credentials(completion.server_url) +
                           ".\n\nMake sure the server is running and the network is connected.";
  for (;;) {
    const auto answer = dialogs ? dialogs->warning("Server unreachable", text, "Retry", "Exit")
                                : shell::MessageAnswer::Other;
    if (answer != shell::MessageAnswer::FirstButton) {
      completion.app.exit(0);
      return;
    }
    if (check_health(completion.server_url)) {
      (void)open_main_window_and_workers(completion.app, completion.server_url);
      return;
    }
  }
}

// The last step of both completions. Closing the splash window ends the program through the
// shell when it was the last window; when there was no splash window to close and the
// completion opened nothing, nothing else would ever end it.
void close_splash_and_end_if_alone(const shell::AppHandle& app) {
  const bool had_splash = app.window("splash").has_value();
  close_splash_window(app);
  if (!had_splash && app.windows().empty()) app.exit(0);
}

}  // namespace

bool health_probe(const Url& server_url) { return check_health(server_url).has_value(); }

bool ask_beside_loop(const shell::AppHandle& app, const Url& server_url, const ServerProbe& probe) {
  bool yes = false;
  app.run_beside_loop([&] { yes = probe(server_url); });
  return yes;
}

Status open_server(const shell::AppHandle& app, const Url& server_url) {
  if (ask_beside_loop(app, server_url, health_probe))
    return open_main_window_and_workers(app, server_url);
  open_splash_window(app);
  start_server_waiter({app, server_url, terminal_timings(app).health_wait, health_probe,
                       finish_wait_or_ask_retry});
  return {};
}

void finish_wait_or_ask_retry(const WaitCompletion& completion) {
  if (completion.success) {
    (void)open_main_window_and_workers(completion.app, completion.server_url);
  } else {
    ask_retry_until_healthy(completion);
  }
  close_splash_and_end_if_alone(completion.app);
}

void finish_wait_or_setup(const WaitCompletion& completion) {
  if (completion.success) {
    (void)open_main_window_and_workers(completion.app, completion.server_url);
    (void)save_server_url(completion.server_url.href());
  } else {
    (void)open_setup_window(completion.app);
  }
  close_splash_and_end_if_alone(completion.app);
}

}  // namespace orvane
