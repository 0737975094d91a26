#pragma once
// The watch of the application's network process (network_process_watch.cpp). Internal to
// src/shell/gtk.

#include <glib.h>

namespace orvane::shell::gtk {

class Core;

// Looks for the end of the application's network process; answers the source to remove.
guint watch_network_process(Core* core);

}  // namespace orvane::shell::gtk
