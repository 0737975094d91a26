#pragma once
// The handlers hung on window "main": its title and its end.

#include <string>

#include "shell/app.h"

namespace orvane {

// A page title that is not blank becomes the window's title, as received.
void main_window_title_hook(const shell::WebView& webview, const std::string& title);

// When window "main" is destroyed: stops the print host, then asks the customer display to
// close.
void main_window_event_hook(const shell::AppHandle& app, const shell::WindowEvent& event);

}  // namespace orvane
