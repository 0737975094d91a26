// The web view of a window: its settings, its page's title and address, and its operations.

#include "shell/gtk/webview.h"
#include "shell/channel.h"
#include "shell/gtk/authentication.h"
#include "shell/gtk/backend_window.h"
#include "shell/gtk/core.h"
#include "shell/gtk/handles.h"
#include "shell/gtk/load_signals.h"
#include "shell/gtk/navigation.h"
#include "shell/gtk/responsiveness.h"
#include "shell/gtk/signal.h"
#include "shell/gtk/top_frame_rules.h"

namespace orvane::shell::gtk {

namespace {

void on_title(const BackendWindowPtr& ref, GObject*, GParamSpec*) {
  if (!ref->view || !ref->hooks.title) return;
  const char* title = webkit_web_view_get_title(ref->view);
  ref->hooks.title(WebView(ref), title ? title : "");
}

// Page dialogs never reach the user: alert shows nothing, confirm answers false, prompt
// answers null, and leaving a page is always allowed.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
    default:
      break;
  }
  return TRUE;
}

// Same-document navigations (history API, fragments) change the address without a commit;
// they never change the origin, so any other change waits for the commit.
void on_uri(const BackendWindowPtr& ref, GObject*, GParamSpec*) {
  if (!ref->view || ref->provisional) return;
  const char* uri = webkit_web_view_get_uri(ref->view);
  if (!uri) return;
  auto now = Url::parse(ref->committed_uri);
  auto next = Url::parse(uri);
  if (now && next && now->origin().same_as(next->origin())) ref->committed_uri = uri;
}

WebProcessTermination termination_of(const BackendWindow& ref,
                                     WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return WebProcessTermination::ExceededMemoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return ref.responsiveness.ending ? WebProcessTermination::Unresponsive
                                       : WebProcessTermination::EndedByProgram;
    case WEBKIT_WEB_PROCESS_CRASHED:
    default:
      return WebProcessTermination::Crashed;
  }
}

// The view keeps its last frame and answers nothing until it loads a page again; what to
// load is the listeners' decision.
void on_web_process_terminated(const BackendWindowPtr& ref, WebKitWebView*,
                               WebKitWebProcessTerminationReason reason) {
  if (!ref->window) return;
  WindowEvent event;
  event.kind = WindowEventKind::WebProcessTerminated;
  event.label = ref->label;
  event.termination = termination_of(*ref, reason);
  ref->responsiveness.ending = false;
  ref->backend().window_event(ref, event);
}

}  // namespace

void record_load_changed(const BackendWindowPtr& ref, WebKitWebView* view, WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED) {
    ref->provisional = true;
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    ref->provisional = false;
    const char* uri = webkit_web_view_get_uri(view);
    ref->committed_uri = uri ? uri : "";
    detail::bridge_document_committed(*ref);
  }
}

void record_load_failed(const BackendWindowPtr& ref, WebKitLoadEvent event) {
  if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) ref->provisional = false;
}

void create_webview(const BackendWindowPtr& ref, WebKitWebContext* context,
                    const std::optional<std::string>& user_agent, bool compositing,
                    WebKitWebView* related) {
  Object<WebKitSettings> settings(webkit_settings_new());
  // Popups reach the new-window hook also when a page opens them without a user gesture.
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  // A page kept in the back-forward cache would come back with the bridge key of a document
  // that is gone, which no longer counts; history loads the page anew instead.
  webkit_settings_set_enable_page_cache(settings.get(), FALSE);
  if (user_agent) webkit_settings_set_user_agent(settings.get(), user_agent->c_str());
  if (!compositing) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  // The view holds the content manager; the record only points at it.
  Object<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // The related view lends its web process only; settings and content stay this view's own.
  GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "related-view", related, "user-content-manager",
                                              content.get(), "settings", settings.get(), nullptr));
  ref->content = content.get();
  ref->view = WEBKIT_WEB_VIEW(widget);

  detail::install_init_scripts(*ref);
  if (ref->core->authority().window_has_grants(ref->label)) detail::install_bridge_script(ref);

  connect<on_title>(widget, "notify::title", ref);
  connect<on_uri>(widget, "notify::uri", ref);
  g_signal_connect(widget, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  connect<on_web_process_terminated>(widget, "web-process-terminated", ref);
  connect_load_signals(ref);
  connect_popups(ref);
  connect_authentication(ref);
  restrict_top_frame(ref);
  watch_responsiveness(ref);
}

void BackendWindow::evaluate(const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void BackendWindow::load(const std::string& uri) { webkit_web_view_load_uri(view, uri.c_str()); }

}  // namespace orvane::shell::gtk
