// The embedded-page protocol: orvane://localhost/<page>, served from the page table.

#include "shell/gtk/core.h"
#include "shell/gtk/handles.h"
#include "shell/gtk/scheme.h"

namespace orvane::shell::gtk {

namespace {

constexpr const char* kScheme = "orvane";

void finish_not_found(WebKitURISchemeRequest* request) {
  Error error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "page not found"));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* core = static_cast<Core*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto url = Url::parse(uri ? uri : "");
  if (!url || url->hostname() != "localhost") return finish_not_found(request);
  // The path arrives still percent-encoded, which the page look-up expects.
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto page = serve_embedded_page(core->context().pages, path ? path : "");
  if (!page) return finish_not_found(request);
  auto* bytes = new std::vector<unsigned char>(std::move(*page));
  Bytes body(g_bytes_new_with_free_func(
      bytes->data(), bytes->size(),
      [](gpointer p) { delete static_cast<std::vector<unsigned char>*>(p); }, bytes));
  Object<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
  webkit_uri_scheme_request_finish(request, stream.get(),
                                   static_cast<gint64>(g_bytes_get_size(body.get())), "text/html");
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, Core* core) {
  webkit_web_context_register_uri_scheme(context, kScheme, on_request, core, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure for the pages' own features; local so that remote pages cannot load or frame them.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_local(security, kScheme);
}

}  // namespace orvane::shell::gtk
