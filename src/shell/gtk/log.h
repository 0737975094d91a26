#pragma once
// Library logs (log.cpp). Internal to src/shell/gtk.

namespace orvane::shell::gtk {

// Quiet GLib, GTK and WebKit logs.
void silence_library_logs();

}  // namespace orvane::shell::gtk
