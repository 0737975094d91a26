#include "shell/gtk/window_record.h"
#include "shell/gtk/test_probe/testing.h"

namespace orvane::shell::testing {

bool top_frame_rules_installed(const Window& window) {
  const auto ref = gtk::record_of(window);
  return ref && ref->top_frame_rules_installed;
}

}  // namespace orvane::shell::testing
