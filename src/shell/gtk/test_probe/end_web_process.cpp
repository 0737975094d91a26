/*
 * Ends the web process behind a window's web view by posting the termination to the window's
 * thread; the view then raises its web-process-terminated signal.
 */
#include "shell/detail/main_thread.h"
#include "shell/gtk/backend_window.h"
#include "shell/gtk/test_probe/testing.h"

namespace orvane::shell::testing {

Status end_web_process(const Window& window) {
  auto ref = gtk::backend_window_of(window);
  return detail::post_to_window(ref, [ref](detail::WindowRef&) -> Status {
    webkit_web_view_terminate_web_process(ref->view);
    return {};
  });
}

}  // namespace orvane::shell::testing
