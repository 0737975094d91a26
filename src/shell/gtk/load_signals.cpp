// The web view's policy and load signals. Each is connected once, here, and its handler runs
// the steps in the order they depend on each other: a navigation's document gets its bridge key
// before the guard may answer for it, and the record's address is that of the committed page
// before the guard judges it.

#include "shell/gtk/load_signals.h"
#include "shell/gtk/backend_window.h"
#include "shell/gtk/channel.h"
#include "shell/gtk/navigation.h"
#include "shell/gtk/signal.h"
#include "shell/gtk/webview.h"

namespace orvane::shell::gtk {

namespace {

gboolean on_decide_policy(const BackendWindowPtr& ref, WebKitWebView*,
                          WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  issue_bridge_key(ref, type);
  return guard_policy(ref, decision, type);
}

void on_load_changed(const BackendWindowPtr& ref, WebKitWebView* view, WebKitLoadEvent event) {
  record_load_changed(ref, view, event);
  guard_load_changed(ref, view, event);
}

// TRUE: the guard handled the failure, and WebKit shows no error page.
gboolean on_load_failed(const BackendWindowPtr& ref, WebKitWebView*, WebKitLoadEvent event,
                        gchar* uri, GError* error) {
  record_load_failed(ref, event);
  return guard_load_failed(ref, event, uri, error);
}

}  // namespace

void connect_load_signals(const BackendWindowPtr& ref) {
  connect<on_decide_policy>(ref->view, "decide-policy", ref);
  connect<on_load_changed>(ref->view, "load-changed", ref);
  connect<on_load_failed>(ref->view, "load-failed", ref);
}

}  // namespace orvane::shell::gtk
