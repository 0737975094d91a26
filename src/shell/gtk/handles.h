#pragma once
// Owning handles of GLib, GTK and WebKit objects: each releases its object with the
// function the library names for it. Internal to src/shell/gtk; the GLib ones are shared with
// the layers below.

#include <webkit2/webkit2.h>

#include "base/glib_handle.h"

namespace orvane::shell::gtk {

using glib::Bytes;
using glib::Error;
using glib::Handle;
using glib::MainLoop;
// Widgets are not held as objects: their container holds them.
using glib::Object;
using glib::Text;

using ScriptHandle = Handle<WebKitUserScript, webkit_user_script_unref>;
using ContentFilter = Handle<WebKitUserContentFilter, webkit_user_content_filter_unref>;
using Credential = Handle<WebKitCredential, webkit_credential_free>;
using SecurityOrigin = Handle<WebKitSecurityOrigin, webkit_security_origin_unref>;
using MemoryPressureSettings =
    Handle<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free>;

using glib::text_of;

}  // namespace orvane::shell::gtk
