/*
 * Hides a window's GTK toplevel by posting gtk_widget_hide to the window's thread; its web view
 * and page are left as they are.
 */
#include "shell/detail/main_thread.h"
#include "shell/gtk/backend_window.h"
#include "shell/gtk/test_probe/testing.h"

namespace orvane::shell::testing {

Status hide_window(const Window& window) {
  auto ref = gtk::backend_window_of(window);
  return detail::post_to_window(ref, [ref](detail::WindowRef&) -> Status {
    gtk_widget_hide(ref->window);
    return {};
  });
}

}  // namespace orvane::shell::testing
