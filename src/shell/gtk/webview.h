#pragma once
// The web view of a window record (webview.cpp). Internal to src/shell/gtk.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "shell/gtk/backend_window.h"

namespace orvane::shell::gtk {

// Builds the web view of a window record, beside `related` when given: the new view then
// shares the web process of that view.
void create_webview(const BackendWindowPtr& ref, WebKitWebContext* context,
                    const std::optional<std::string>& user_agent, bool compositing,
                    WebKitWebView* related = nullptr);
// The step of the view's load signals that keeps the record's address and whether its
// main-frame load is still provisional.
void record_load_changed(const BackendWindowPtr& ref, WebKitWebView* view, WebKitLoadEvent event);
void record_load_failed(const BackendWindowPtr& ref, WebKitLoadEvent event);

}  // namespace orvane::shell::gtk
