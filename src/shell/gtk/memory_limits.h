#pragma once
// What WebKit's web and network processes may hold before WebKit ends them
// (memory_limits.cpp). Internal to src/shell/gtk.

#include "shell/gtk/handles.h"

namespace orvane::shell::gtk {

// The network processes' limit is process-wide and set before any data manager is made; the
// web processes' goes to the context's construction.
void limit_network_process_memory();
MemoryPressureSettings web_process_memory_limit();

}  // namespace orvane::shell::gtk
