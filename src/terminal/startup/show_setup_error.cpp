/*
 * Turns plain text into a `showError('…')` call and runs it in the setup window's web view;
 * nothing is sent when no setup window exists.
 */
#include "terminal/startup/show_setup_error.h"

namespace orvane {

std::string setup_error_script(std::string_view text) {
  std::string script = "showError('";
  // Each character is escaped on its own, so a'b gives showError('a\'b').
  for (const char c : text) {
    switch (c) {
      case '\\':
        script += "\\\\";
        break;
      case '\'':
        script += "\\'";
        break;
      case '\n':
        script += "\\n";
        break;
      case '\r':
        script += "\\r";
        break;
      default:
        script += c;
    }
  }
  script += "')";
  return script;
}

void show_setup_error(const shell::AppHandle& app, std::string_view text) {
  if (const auto setup = app.window("setup")) (void)setup->webview().eval(setup_error_script(text));
}

}  // namespace orvane
