#pragma once
// The web view's policy and load signals (load_signals.cpp). Internal to src/shell/gtk.

#include "shell/gtk/backend_window.h"

namespace orvane::shell::gtk {

// Connects each of them once; its handler calls the steps of the bridge key, the record and
// the navigation guard in turn.
void connect_load_signals(const BackendWindowPtr& ref);

}  // namespace orvane::shell::gtk
