#pragma once
// Owning handles of GLib and GObject values: each releases its value with the function the
// library names for it. For the code below the window shell that talks to GLib itself (the
// HTTP client, the service query); the GTK back end adds its own types on top.

#include <glib-object.h>

#include <memory>
#include <string>

namespace orvane::glib {

template <auto Release>
struct Releaser {
  template <class T>
  void operator()(T* p) const {
    Release(p);
  }
};

template <class T, auto Release>
using Handle = std::unique_ptr<T, Releaser<Release>>;

// A reference to a GObject that is ours to drop.
template <class T>
using Object = Handle<T, g_object_unref>;
// A text the library handed over for us to free.
using Text = Handle<gchar, g_free>;
using Bytes = Handle<GBytes, g_bytes_unref>;
using Error = Handle<GError, g_error_free>;
using MainLoop = Handle<GMainLoop, g_main_loop_unref>;
using Variant = Handle<GVariant, g_variant_unref>;

// The text of a library string we own, empty for none.
inline std::string text_of(const Text& text) {
  return text ? std::string(text.get()) : std::string();
}

}  // namespace orvane::glib
