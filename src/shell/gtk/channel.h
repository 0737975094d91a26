#pragma once
// The channel's GTK side (channel.cpp). Internal to src/shell/gtk.

#include <webkit2/webkit2.h>

#include "shell/gtk/backend_window.h"

namespace orvane::shell::gtk {

// The step of the view's policy signal that gives every navigation a fresh key for the
// document it may bring.
void issue_bridge_key(const BackendWindowPtr& ref, WebKitPolicyDecisionType type);

}  // namespace orvane::shell::gtk
