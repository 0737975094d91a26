#include "terminal/main_window/save_download.h"

#include "base/text.h"
#include "shell/app.h"
#include "shell/dialogs.h"

namespace orvane {

std::string default_download_name(std::string_view path) {
  // Trailing separators and "." components name no file of their own.
  while (!path.empty()) {
    if (path.back() == '/') {
      path.remove_suffix(1);
    } else if (path == "." || path.ends_with("/.")) {
      path.remove_suffix(1);
    } else {
      break;
    }
  }
  const auto slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == ".." || !is_valid_utf8(last)) return "download";
  return std::string(last);
}

bool save_download_as(const shell::WebView& webview, shell::DownloadEvent& event) {
  if (event.kind != shell::DownloadEvent::Kind::Requested) return true;
  // The web view only leads to the program's dialog facility.
  const auto dialogs = webview.app().facility<shell::DialogFacility>();
  if (!dialogs) return false;
  // Over the window whose page asked, which takes no input until it is answered.
  const std::optional<std::string> chosen =
      dialogs->save_file(default_download_name(event.destination), webview.window());
  if (!chosen || chosen->empty()) return false;
  event.destination = *chosen;
  return true;
}

}  // namespace orvane
