#include "shell/gtk/core.h"

namespace orvane::shell {

using gtk::WindowRef;

namespace {

std::shared_ptr<WindowRef> self(gpointer data) { return gtk::ref_of(data); }

void on_title(GObject*, GParamSpec*, gpointer data) {
  auto ref = self(data);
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

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto ref = self(data);
  if (event == WEBKIT_LOAD_STARTED) {
    ref->provisional = true;
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    ref->provisional = false;
    const char* uri = webkit_web_view_get_uri(view);
    ref->committed_uri = uri ? uri : "";
    gtk::bridge_document_committed(*ref);
  }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar*, GError*, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED)
    self(data)->provisional = false;
  return FALSE;
}

// Same-document navigations (history API, fragments) change the address without a commit;
// they never change the origin, so any other change waits for the commit.
void on_uri(GObject*, GParamSpec*, gpointer data) {
  auto ref = self(data);
  if (!ref->view || ref->provisional) return;
  const char* uri = webkit_web_view_get_uri(ref->view);
  if (!uri) return;
  auto now = Url::parse(ref->committed_uri);
  auto next = Url::parse(uri);
  if (now && next && now->origin().same_as(next->origin())) ref->committed_uri = uri;
}

}  // namespace

namespace gtk {

void create_webview(const std::shared_ptr<WindowRef>& ref, WebKitWebContext* context,
                    const std::optional<std::string>& user_agent) {
  WebKitSettings* settings = webkit_settings_new();
  // Popups reach the new-window hook also when a page opens them without a user gesture.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // A page kept in the back-forward cache would come back with the bridge key of a document
  // that is gone, which no longer counts; history loads the page anew instead.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  if (user_agent) webkit_settings_set_user_agent(settings, user_agent->c_str());

  ref->content = webkit_user_content_manager_new();
  GtkWidget* widget =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                              ref->content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(ref->content);  // the view holds it
  ref->view = WEBKIT_WEB_VIEW(widget);

  install_init_scripts(*ref);
  if (ref->core->authority().window_has_grants(ref->label)) install_bridge_script(ref);

  connect_ref(widget, "notify::title", G_CALLBACK(on_title), ref);
  connect_ref(widget, "notify::uri", G_CALLBACK(on_uri), ref);
  g_signal_connect(widget, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  connect_ref(widget, "load-changed", G_CALLBACK(on_load_changed), ref);
  connect_ref(widget, "load-failed", G_CALLBACK(on_load_failed), ref);
  connect_bridge_keys(ref);
  connect_navigation(ref);
  connect_authentication(ref);
}

}  // namespace gtk

const std::string& WebView::label() const { return ref_->label; }
AppHandle WebView::app() const { return AppHandle(ref_->core); }
Window WebView::window() const { return Window(ref_); }
WebViewEnvironment WebView::environment() const { return WebViewEnvironment(ref_->environment); }

Result<Url> WebView::url() const {
  auto ref = ref_;
  return gtk::call_on_main<Url>(*ref->core, [ref]() -> Result<Url> {
    if (!ref->view) return fail("the web view has been destroyed");
    if (ref->committed_uri.empty()) return fail("the web view shows no page yet");
    auto url = Url::parse(ref->committed_uri);
    if (!url) return fail("the web view's URL cannot be read: " + url.error().message);
    return url;
  });
}

Status WebView::eval(std::string script) const {
  return gtk::post_to_window(ref_, [script = std::move(script)](WindowRef& r) -> Status {
    webkit_web_view_evaluate_javascript(r.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    return {};
  });
}

Status WebView::navigate(const Url& url) const {
  return gtk::post_to_window(ref_, [uri = url.href()](WindowRef& r) -> Status {
    webkit_web_view_load_uri(r.view, uri.c_str());
    return {};
  });
}

}  // namespace orvane::shell
