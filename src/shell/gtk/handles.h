#pragma once
// Owning handles of GLib, GTK and WebKit objects: each releases its object with the
// function the library names for it. Internal to src/shell/gtk.

#include <glib-object.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace orvane::shell::gtk {

template <auto Release>
struct Releaser {
  template <class T>
  void operator()(T* p) const {
    Release(p);
  }
};

template <class T, auto Release>
using Handle = std::unique_ptr<T, Releaser<Release>>;

// A reference to a GObject that is ours to drop. Widgets are not held this way: their
// container holds them.
template <class T>
using Object = Handle<T, g_object_unref>;
// A text the library handed over for us to free.
using Text = Handle<gchar, g_free>;
using Bytes = Handle<GBytes, g_bytes_unref>;
using Error = Handle<GError, g_error_free>;
using MainLoop = Handle<GMainLoop, g_main_loop_unref>;
using ScriptHandle = Handle<WebKitUserScript, webkit_user_script_unref>;
using ContentFilter = Handle<WebKitUserContentFilter, webkit_user_content_filter_unref>;
using Credential = Handle<WebKitCredential, webkit_credential_free>;
using SecurityOrigin = Handle<WebKitSecurityOrigin, webkit_security_origin_unref>;

// The text of a library string we own, empty for none.
inline std::string text_of(const Text& text) { return text ? std::string(text.get()) : std::string(); }

}  // namespace orvane::shell::gtk
