/*
 * Hooks of window "main": a non-blank page title becomes the window's title, and the window's
 * destruction stops the print host and closes the customer display.
 */
#include "terminal/main_window/main_window_hooks.h"

#include "base/text.h"
#include "host/print_host.h"

namespace orvane {

void main_window_title_hook(const shell::WebView& webview, const std::string& title) {
  // A blank or all-space title keeps the window's earlier title.
  if (trim_white_space(title).empty()) return;
  (void)webview.window().set_title(title);
}

void main_window_event_hook(const shell::AppHandle& app, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEventKind::Destroyed) return;
  if (const auto host = print_host(app)) host->stop();
  if (auto display = app.window("customer-display")) (void)display->close();
}

}  // namespace orvane
