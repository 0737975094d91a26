// Navigation decisions, popups, and responses that become downloads.

#include <libsoup/soup.h>

#include "shell/gtk/core.h"

namespace orvane::shell::gtk {

namespace {

gboolean decide_navigation(const std::shared_ptr<WindowRef>& ref, WebKitPolicyDecision* decision) {
  if (!ref->hooks.navigation) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto url = Url::parse(uri ? uri : "");
  // A hook can only judge an address it can read; anything else stays where it is.
  auto hook = ref->hooks.navigation;
  bool allow = url && hook(*url);
  if (allow)
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return false;
  char* disposition = nullptr;
  bool attachment = soup_message_headers_get_content_disposition(headers, &disposition, nullptr) &&
                    disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

// A main-frame response the view cannot show (or that asks to be saved) becomes a download.
gboolean decide_response(WebKitPolicyDecision* decision) {
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  if (webkit_response_policy_decision_is_mime_type_supported(response_decision) &&
      !is_attachment(response))
    return FALSE;
  webkit_policy_decision_download(decision);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto ref = ref_of(data);
  if (!ref->view) return FALSE;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return decide_navigation(ref, decision);
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return decide_response(decision);
    default:
      return FALSE;
  }
}

// A view returned here would have to be related to the opener, sharing its scripts and its
// channel; so the answer is always none, and a window the hook opened loads the address
// itself.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto ref = ref_of(data);
  if (!ref->view || !ref->hooks.new_window) return nullptr;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto url = Url::parse(uri ? uri : "");
  if (!url) return nullptr;
  NewWindowFeatures features;
  features.environment = WebViewEnvironment(ref->environment);
  // Keep the hook alive while it runs: it may close this very window.
  auto hook = ref->hooks.new_window;
  (void)hook(*url, features);
  return nullptr;
}

}  // namespace

void connect_navigation(const std::shared_ptr<WindowRef>& ref) {
  connect_ref(ref->view, "decide-policy", G_CALLBACK(on_decide_policy), ref);
  connect_ref(ref->view, "create", G_CALLBACK(on_create), ref);
}

}  // namespace orvane::shell::gtk
