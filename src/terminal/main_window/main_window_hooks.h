#pragma once
// The handlers hung on window "main" and on the reset hot key.

#include <string>

#include "shell/app.h"
#include "shell/shortcut.h"

namespace orvane {

// A page title that is not blank becomes the window's title, as received.
void main_window_title_hook(const shell::WebView& webview, const std::string& title);

// When window "main" is destroyed: stops the print host, then asks the customer display to
// close.
void main_window_event_hook(const shell::AppHandle& app, const shell::WindowEvent& event);

// Ctrl+Shift+S pressed: forgets the pairing and the saved address and starts the program
// again.
void reset_terminal_shortcut(const shell::AppHandle& app, const shell::Accelerator& accelerator,
                             const shell::ShortcutEvent& event);

}  // namespace orvane
