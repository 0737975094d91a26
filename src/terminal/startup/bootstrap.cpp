/*
 * Chooses the first window at start. A machine-wide server address comes first, then the saved
 * one, then the local default server. A local server that answers at once is saved and opened;
 * otherwise a splash window shows while a waiter probes it, and the wait ends in the main window
 * or in setup. A failure is written to stderr and the program exits.
 */
#include "terminal/startup/bootstrap.h"

#include <cstdio>
#include <string>

#include "common/machine_server_url.h"
#include "common/server_address.h"
#include "common/server_file.h"
#include "health/discovery.h"
#include "terminal/main_window/main_window.h"
#include "terminal/startup/open_server.h"
#include "terminal/startup/startup_windows.h"
#include "terminal/terminal_state.h"

namespace orvane {
namespace {

// The local server's address. Its origin binds the pairing and the page grants, so the
// loopback name must never change from one start to the next.
constexpr const char* kLocalDefaultServer = "http://localhost:5199";

Status open_first_window(const shell::AppHandle& app) {
  if (auto url = load_machine_server_url()) return open_server(app, *url);
  if (auto url = load_saved_server_url()) return open_server(app, *url);

  const auto local = normalize_server_url(kLocalDefaultServer);
  // If the default address does not normalize, nothing opens and no error is reported.
  if (!local) return {};
  if (ask_beside_loop(app, *local, [](const Url& url) { return discover_local_server(url); })) {
    (void)save_server_url(local->href());
    return open_main_window_and_workers(app, *local);
  }
  open_splash_window(app);
  start_server_waiter({app, *local, terminal_timings(app).discovery_wait,
                       [](const Url& url) { return discover_local_server(url); }, finish_wait_or_setup});
  return {};
}

}  // namespace

Status bootstrap_terminal(const shell::AppHandle& app) {
  if (const Status opened = open_first_window(app); !opened) {
    const std::string line = "terminal bootstrap failed: " + opened.error().message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    // The exit code is 0 even here, and success is returned, so the setup hook itself never fails.
    app.exit(0);
  }
  return {};
}

}  // namespace orvane
