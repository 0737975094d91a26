/*
 * Stops the print host when the application reports its Exit run event; every other run event
 * passes through untouched.
 */
#include "terminal/main_window/run_event_hook.h"

#include "host/print_host.h"

namespace orvane {

void run_event_hook(const shell::AppHandle& app, const shell::RunEvent& event) {
  if (event.kind != shell::RunEventKind::Exit) return;
  if (const auto host = print_host(app)) host->stop();
}

}  // namespace orvane
