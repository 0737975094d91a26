// HTTP authentication of a window's own server, answered with the user name and password that
// its address carried.

#include "shell/gtk/authentication.h"
#include "shell/gtk/backend_window.h"
#include "shell/gtk/handles.h"
#include "shell/gtk/signal.h"

namespace orvane::shell::gtk {

namespace {

// WebKit names no host for an IPv6 server's challenge; such a challenge is never answered,
// since it could come from any server.
bool is_origin_of(WebKitAuthenticationRequest* request, const Origin& origin) {
  SecurityOrigin asked(webkit_authentication_request_get_security_origin(request));
  if (!asked) return false;
  const char* protocol = webkit_security_origin_get_protocol(asked.get());
  const char* host = webkit_security_origin_get_host(asked.get());
  // WebKit gives 0 for the scheme's default port, as the origin gives none.
  guint16 port = webkit_security_origin_get_port(asked.get());
  return !origin.opaque && protocol && host && origin.scheme == protocol && origin.host == host &&
         origin.port.value_or(0) == port;
}

gboolean on_authenticate(const BackendWindowPtr& ref, WebKitWebView*,
                         WebKitAuthenticationRequest* request) {
  if (!ref->credentials || webkit_authentication_request_is_for_proxy(request) ||
      !is_origin_of(request, ref->credentials->origin))
    return FALSE;  // WebKit's own handling
  // Refused once: asking again with the same words would go round for ever, so the load
  // goes on without them and shows the server's answer.
  if (webkit_authentication_request_is_retry(request)) {
    webkit_authentication_request_authenticate(request, nullptr);
    return TRUE;
  }
  Credential credential(webkit_credential_new(ref->credentials->user.c_str(),
                                              ref->credentials->password.c_str(),
                                              WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION));
  webkit_authentication_request_authenticate(request, credential.get());
  return TRUE;
}

}  // namespace

void connect_authentication(const BackendWindowPtr& ref) {
  if (ref->credentials) connect<on_authenticate>(ref->view, "authenticate", ref);
}

}  // namespace orvane::shell::gtk
