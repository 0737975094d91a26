/*
 * Answers popups of the main window that ask for the customer display path. A valid address either
 * navigates the "customer-display" window that is already open and refuses the popup, or builds
 * that window with a guard that keeps it on customer display addresses and a hook that refuses its
 * own popups. A new window also gets a reload address for when its web process ends, and it is
 * moved to the other monitor when one can be found.
 */
#include "terminal/customer_display/customer_display.h"

#include <cstdio>
#include <string>

#include "terminal/customer_display/customer_display_monitor.h"
#include "terminal/customer_display/customer_display_url.h"
#include "terminal/web_process_recovery.h"

namespace orvane {
namespace {

constexpr const char* kLabel = "customer-display";

void report_failed_open(const std::string& error) {
  const std::string line = "customer display could not open: " + error + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Moves the new window onto the monitor that does not hold the main window and maximizes it
// there; when that monitor cannot be told, the window stays where the system put it.
void place_on_other_monitor(const shell::AppHandle& app, const shell::Window& display) {
  const auto main = app.window("main");
  if (!main) return;
  const auto main_monitor = main->current_monitor();
  if (!main_monitor) return;
  const auto monitors = app.monitors();
  if (!monitors) return;
  const auto target = customer_display_monitor(*main_monitor, *monitors);
  if (!target) return;
  (void)display.set_position(target->position);
  (void)display.maximize();
}

}  // namespace

shell::NewWindowResponse handle_new_window_request(const shell::AppHandle& app, const Url& server_url,
                                                   const Url& url, const shell::NewWindowFeatures& features) {
  // Other paths keep the web view's default; a matching path with the wrong origin, a query or a
  // bad fragment is refused outright.
  if (url.pathname() != "/customer-display") return shell::NewWindowResponse::use_default();
  if (!is_customer_display_url(server_url, url)) return shell::NewWindowResponse::refuse();

  // The popup is refused even here, so there is never a second customer display window.
  if (const auto existing = app.window(kLabel)) {
    (void)existing->webview().navigate(url);
    (void)existing->show();
    return shell::NewWindowResponse::refuse();
  }

  shell::WindowBuilder builder(app, kLabel, shell::WindowUrl::external(url));
  // A position only applies when the popup asked for one, and place_on_other_monitor can still
  // move the window afterwards.
  if (features.position) builder.position(*features.position);
  builder.environment(features.environment)
      .title("Orvane")
      .inner_size(1100, 750)
      .focused(false)
      .on_navigation([display_url = url](const Url& target) {
        return customer_display_navigation_guard(display_url, target);
      })
      .top_frame_page(url)
      .on_new_window(deny_new_window);
  auto built = builder.build();
  if (!built) {
    report_failed_open(built.error().message);
    return shell::NewWindowResponse::refuse();
  }
  // After a crash the window reloads the address it was showing if that still passes the check,
  // and otherwise the address it opened on.
  recover_web_process(*built, [display_url = url](const shell::WebView& webview) -> Result<Url> {
    auto shown = webview.url();
    return customer_display_reload_url(display_url, shown ? std::optional<Url>(*shown) : std::nullopt);
  });
  place_on_other_monitor(app, *built);
  return shell::NewWindowResponse::opened(*built);
}

bool customer_display_navigation_guard(const Url& display_url, const Url& target) {
  return is_customer_display_url(display_url, target);
}

shell::NewWindowResponse deny_new_window(const Url&, const shell::NewWindowFeatures&) {
  return shell::NewWindowResponse::refuse();
}

}  // namespace orvane
