#pragma once
// Whether a window's web process answers (responsiveness.cpp). Internal to src/shell/gtk.

#include "shell/gtk/backend_window.h"

namespace orvane::shell::gtk {

// Ends the web process of the window's view, and so has its page loaded again, when the
// process has not answered for a while, busy or stuck.
void watch_responsiveness(const BackendWindowPtr& ref);

}  // namespace orvane::shell::gtk
