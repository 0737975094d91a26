#pragma once
// The embedded-page scheme (scheme.cpp). Internal to src/shell/gtk.

#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

class Core;

// Serves the embedded pages under the page scheme in `context`.
void register_page_scheme(WebKitWebContext* context, Core* core);

}  // namespace orvane::shell::gtk
