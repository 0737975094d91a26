// Navigation hooks, popups, and responses that become downloads.
//
// A navigation hook judges top-level navigations only: the SPA's third-party frames must
// keep loading. WebKitGTK's navigation decisions do not say which frame they are for; its
// content rule lists, response decisions and load events do. So a main-frame navigation is
// judged
//  - before it is sent, when it leaves the window's top-frame origin: the rule list stops it
//    and the stop is reported as a failed load, which the hook hears of (a stop of a page of
//    that origin shows the list to be wrong, which is then renewed instead),
//  - at its response, after any redirects (the other navigations, and all of them until the
//    rule list is installed),
//  - at a provisional failure, so that no error page of a refused target replaces the page,
//  - at its commit when it had no response at all (about: pages), and then undone.

#include <libsoup/soup.h>

#include "shell/gtk/backend_window.h"
#include "shell/gtk/handles.h"
#include "shell/gtk/navigation.h"
#include "shell/gtk/signal.h"
#include "shell/gtk/top_frame_rules.h"

namespace orvane::shell::gtk {

namespace {

// WebKit's own code for a load stopped by a content rule list; WebKitGTK names none.
constexpr int kBlockedByContentBlocker = 104;

// A hook can only judge an address it can read; anything else is refused.
bool hook_allows(const BackendWindowPtr& ref, const char* uri) {
  auto url = Url::parse(uri ? uri : "");
  // Keep the hook alive while it runs: it may close this very window.
  auto hook = ref->hooks.navigation;
  return url && hook(*url);
}

// Whether the window's rule list is there to let `url` through: its origin, or for a window
// kept to one page, that page's path without a query.
bool let_through(const BackendWindowPtr& ref, const Url& url) {
  const auto& allowed = ref->top_frame_origin;
  if (!allowed || !url.origin().same_as(allowed->origin())) return false;
  return !ref->top_frame_page_only || (url.pathname() == allowed->pathname() && !url.query());
}

bool let_through(const BackendWindowPtr& ref, const std::string& target) {
  auto url = Url::parse(target);
  return url && let_through(ref, *url);
}

// What a stop by the rule list refers to: the stopped address when the list is not there to
// let it through, else (the start of a redirect chain) the hop that left it.
std::string stopped_target(const BackendWindowPtr& ref, const NavigationLoad& state,
                           const char* uri) {
  const std::string failed = uri ? uri : "";
  auto url = Url::parse(failed);
  if (!url || !ref->top_frame_origin || state.redirect_target.empty()) return failed;
  return let_through(ref, *url) ? state.redirect_target : failed;
}

// WebKit drops a page whose redirect it will not follow (to a data: address) only after the
// redirecting address has committed, with an empty document; the window goes back to the
// page it showed before, once, so that a page that keeps doing this cannot loop.
void return_to_last_page(const BackendWindowPtr& ref, NavigationLoad& state) {
  if (state.returning || state.left.empty()) return;
  state.returning = true;
  load_later(ref, state.left);
}

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return false;
  char* disposition = nullptr;
  const bool found = soup_message_headers_get_content_disposition(headers, &disposition, nullptr);
  Text held(disposition);
  return found && held && g_ascii_strcasecmp(held.get(), "attachment") == 0;
}

// Sub-frames keep WebKit's own handling (an attachment becomes a download). A main-frame
// response is judged by the hook; one the view cannot show, or that asks to be saved,
// becomes a download.
gboolean decide_response(const BackendWindowPtr& ref, WebKitPolicyDecision* decision) {
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  if (ref->hooks.navigation) {
    ref->navigation_load.judged = true;
    if (!hook_allows(ref, webkit_uri_response_get_uri(response))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  if (webkit_response_policy_decision_is_mime_type_supported(response_decision) &&
      !is_attachment(response))
    return FALSE;
  webkit_policy_decision_download(decision);
  return TRUE;
}

}  // namespace

gboolean guard_policy(const BackendWindowPtr& ref, WebKitPolicyDecision* decision,
                      WebKitPolicyDecisionType type) {
  if (!ref->view) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return decide_response(ref, decision);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && ref->provisional) {
    // A redirect hop that the rule list stops fails under the chain's first address.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (webkit_navigation_action_is_redirect(action)) {
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      ref->navigation_load.redirect_target = uri ? uri : "";
    }
  }
  return FALSE;
}

void guard_load_changed(const BackendWindowPtr& ref, WebKitWebView* view, WebKitLoadEvent event) {
  if (!ref->view || !ref->hooks.navigation) return;
  NavigationLoad& state = ref->navigation_load;
  if (event == WEBKIT_LOAD_STARTED) {
    state.judged = false;
    state.failed = false;
    state.left = ref->committed_uri;
    state.redirect_target.clear();
  } else if (event == WEBKIT_LOAD_FINISHED) {
    if (!state.failed) state.returning = false;
  } else if (event == WEBKIT_LOAD_COMMITTED && !state.judged) {
    state.judged = true;
    if (hook_allows(ref, webkit_web_view_get_uri(view))) return;
    // Nothing was asked before this page replaced the last one: go back to that one, or,
    // when it took that one's place in the history, load it again.
    if (webkit_web_view_can_go_back(view))
      webkit_web_view_go_back(view);
    else if (!state.left.empty())
      return_to_last_page(ref, state);
    else
      webkit_web_view_stop_loading(view);
  }
}

// Our own refusal and a stopped load end here too; they have been judged already.
gboolean guard_load_failed(const BackendWindowPtr& ref, WebKitLoadEvent event, const gchar* uri,
                           GError* error) {
  if (!ref->view || !ref->hooks.navigation) return FALSE;
  NavigationLoad& state = ref->navigation_load;
  state.failed = true;
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, kBlockedByContentBlocker)) {
    // Nothing was sent; the page stays as it is, without an error page.
    if (!state.judged) {
      state.judged = true;
      const std::string target = stopped_target(ref, state, uri);
      // The list stopped a page it is there to let through: it is wrong.
      if (let_through(ref, target))
        renew_top_frame_rules(ref, uri ? uri : "");
      else
        (void)hook_allows(ref, target.c_str());
    }
    return TRUE;
  }
  if (event == WEBKIT_LOAD_COMMITTED &&
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT)) {
    if (hook_allows(ref, uri)) return FALSE;
    return_to_last_page(ref, state);
    return TRUE;
  }
  if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) return FALSE;
  if (error->domain == WEBKIT_POLICY_ERROR || state.judged) return FALSE;
  state.judged = true;
  // A refused target that did not answer, or that WebKit would not follow (it cancels a
  // server's redirect to an embedded page), leaves the page as it was, without an error page.
  return hook_allows(ref, uri) ? FALSE : TRUE;
}

namespace {

// A view returned here would have to be related to the opener, sharing its scripts and its
// channel; so the answer is always none, and a window the hook opened loads the address
// itself.
GtkWidget* on_create(const BackendWindowPtr& ref, WebKitWebView*, WebKitNavigationAction* action) {
  if (!ref->view || !ref->hooks.new_window) return nullptr;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto url = Url::parse(uri ? uri : "");
  if (!url) return nullptr;
  NewWindowFeatures features;
  features.environment = WebViewEnvironment(ref->environment);
  auto hook = ref->hooks.new_window;
  (void)hook(*url, features);
  return nullptr;
}

}  // namespace

// Outside the signal: a load started inside a failure's signal is ended with the failed one.
void load_later(const WeakBackendWindow& window, const std::string& uri) {
  struct Load {
    WeakBackendWindow window;
    std::string uri;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        const auto* load = static_cast<Load*>(data);
        if (const auto held = load->window.lock(); held && held->view)
          webkit_web_view_load_uri(held->view, load->uri.c_str());
        return G_SOURCE_REMOVE;
      },
      new Load{window, uri}, [](gpointer data) { delete static_cast<Load*>(data); });
}

void connect_popups(const BackendWindowPtr& ref) { connect<on_create>(ref->view, "create", ref); }

}  // namespace orvane::shell::gtk
