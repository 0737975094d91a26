#pragma once
// The navigation guard and popups of a window's web view (navigation.cpp). Internal to
// src/shell/gtk.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/gtk/backend_window.h"

namespace orvane::shell::gtk {

// The steps of the view's policy and load signals that guard top-level navigations with the
// navigation hook. A TRUE answer has handled the decision or the failure.
gboolean guard_policy(const BackendWindowPtr& ref, WebKitPolicyDecision* decision,
                      WebKitPolicyDecisionType type);
void guard_load_changed(const BackendWindowPtr& ref, WebKitWebView* view, WebKitLoadEvent event);
gboolean guard_load_failed(const BackendWindowPtr& ref, WebKitLoadEvent event, const gchar* uri,
                           GError* error);
// The view's popup signal.
void connect_popups(const BackendWindowPtr& ref);
// Loads `uri` in the window's view from the loop, outside the signal that asks for it, unless
// the window is gone by then.
void load_later(const WeakBackendWindow& window, const std::string& uri);

}  // namespace orvane::shell::gtk
