/*
 * Reports whether a window's view has its top-frame rule list installed; false when no backend
 * window is found.
 */
#include "shell/gtk/backend_window.h"
#include "shell/gtk/test_probe/testing.h"

namespace orvane::shell::testing {

bool top_frame_rules_installed(const Window& window) {
  const auto ref = gtk::backend_window_of(window);
  return ref && ref->top_frame_rules_installed;
}

}  // namespace orvane::shell::testing
