// The spare web view: made the first time the main thread waits beside the loop, in a window
// that is never mapped on the screen, so that a web process starts, loads its libraries and
// draws once while the program still waits for what decides the window to show. The next
// window's web view is then made beside it and shares that process instead of starting one of
// its own.

#include <utility>

#include "shell/gtk/core.h"
#include "shell/gtk/spare_view.h"

namespace orvane::shell::gtk {

namespace {

// Some text and a script, so that the process sets up drawing and its script engine too.
constexpr const char* kWarmUpPage = "<!doctype html><p>.</p><script>void 0;</script>";

}  // namespace

void Core::warm_up() {
  if (warmed_up_) return;
  warmed_up_ = true;
  spare_holder_ = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(spare_holder_), 64, 64);
  GtkWidget* view = webkit_web_view_new_with_context(web_context_);
  // Drawn as the windows' views are, so that the process sets up only what they use.
  if (!compositing()) {
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(spare_holder_), view);
  gtk_widget_show_all(spare_holder_);
  spare_view_ = WEBKIT_WEB_VIEW(view);
  webkit_web_view_load_html(spare_view_, kWarmUpPage, nullptr);
}

SpareView Core::take_spare_view(WebKitWebContext* context) {
  if (!spare_holder_ || context != web_context_) return SpareView{};
  SpareView spare{spare_holder_, spare_view_};
  spare_holder_ = nullptr;
  spare_view_ = nullptr;
  return spare;
}

SpareView::~SpareView() {
  if (holder_) gtk_widget_destroy(holder_);
}

SpareView::SpareView(SpareView&& other) noexcept
    : holder_(std::exchange(other.holder_, nullptr)), view_(std::exchange(other.view_, nullptr)) {}

}  // namespace orvane::shell::gtk
