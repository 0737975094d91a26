#pragma once
// The reset hot key Ctrl+Shift+S: it forgets the pairing and the saved address and starts
// the program again, so that a terminal can be set up anew.

#include "shell/app.h"
#include "shell/shortcut.h"

namespace orvane {

// Registers the hot key with the application's global-shortcut facility, in place of an
// earlier registration of it; a missing facility or a refused key is logged.
void register_reset_shortcut(const shell::AppHandle& app);

// Ctrl+Shift+S pressed: forgets the pairing and the saved address and starts the program
// again.
void reset_terminal_shortcut(const shell::AppHandle& app, const shell::Accelerator& accelerator,
                             const shell::ShortcutEvent& event);

}  // namespace orvane
