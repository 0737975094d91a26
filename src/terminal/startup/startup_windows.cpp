/*
 * Opens and closes the splash and setup windows. Both are built by one helper that also sets up
 * web-process recovery, so each window loads its own app page again after its web process ends.
 */
#include "terminal/startup/startup_windows.h"

#include "terminal/web_process_recovery.h"

namespace orvane {
namespace {

Status open_page_window(const shell::AppHandle& app, const char* label, const char* page,
                        const char* title, double width, double height) {
  auto built = shell::WindowBuilder(app, label, shell::WindowUrl::app(page))
                   .title(title)
                   .inner_size(width, height)
                   .build();
  if (!built) return std::unexpected(built.error());
  // The recovery callback resolves the same app page every time, so a splash or setup window whose
  // web process ended comes back to the page it started on.
  recover_web_process(*built, [page](const shell::WebView&) { return shell::WindowUrl::app(page).resolve(); });
  return {};
}

}  // namespace

void open_splash_window(const shell::AppHandle& app) {
  (void)open_page_window(app, "splash", "splash.html", "Orvane", 420, 260);
}

Status open_setup_window(const shell::AppHandle& app) {
  return open_page_window(app, "setup", "setup.html", "Orvane \u2014 Server Setup", 500, 320);
}

void close_splash_window(const shell::AppHandle& app) {
  if (auto splash = app.window("splash")) (void)splash->close();
}

}  // namespace orvane
