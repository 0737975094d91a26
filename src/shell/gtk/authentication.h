#pragma once
// HTTP authentication of a window's web view (authentication.cpp). Internal to
// src/shell/gtk.

#include "shell/gtk/backend_window.h"

namespace orvane::shell::gtk {

// Answers the HTTP authentication of the window's own origin.
void connect_authentication(const BackendWindowPtr& ref);

}  // namespace orvane::shell::gtk
