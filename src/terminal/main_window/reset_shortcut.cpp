/*
 * Binds Ctrl+Shift+S as a global reset key. A press clears the pairing, handing the print host to
 * that clear when one exists, then forgets the saved server address and restarts the application.
 */
#include "terminal/main_window/reset_shortcut.h"

#include <string>

#include "common/debug_log.h"
#include "common/server_file.h"
#include "host/print_host.h"
#include "registration/registration.h"

namespace orvane {
namespace {

constexpr const char* kResetShortcut = "Ctrl+Shift+S";

}  // namespace

void register_reset_shortcut(const shell::AppHandle& app) {
  const auto shortcuts = app.facility<shell::GlobalShortcutFacility>();
  if (!shortcuts) {
    debug_log(std::string("could not register ") + kResetShortcut + ": no global-shortcut facility");
    return;
  }
  (void)shortcuts->unregister_shortcut(kResetShortcut);
  if (const Status registered = shortcuts->register_shortcut(kResetShortcut, reset_terminal_shortcut);
      !registered) {
    debug_log(std::string("could not register ") + kResetShortcut + ": " + registered.error().message);
  }
}

void reset_terminal_shortcut(const shell::AppHandle& app, const shell::Accelerator&,
                             const shell::ShortcutEvent& event) {
  // Other shortcut states also reach this handler; only the press acts, so one keystroke resets
  // once.
  if (event.state != shell::ShortcutState::Pressed) return;
  (void)clear_registration(kResetShortcut, print_host(app).get());
  (void)forget_saved_server_url();
  app.restart();
}

}  // namespace orvane
