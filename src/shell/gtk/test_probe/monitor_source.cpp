/*
 * Lets tests replace the source held by gtk::monitor_source(), moving theirs into place.
 */
#include "shell/gtk/monitor_source.h"
#include "shell/gtk/test_probe/testing.h"

namespace orvane::shell::testing {

void set_monitor_source(MonitorSource source) { gtk::monitor_source() = std::move(source); }

}  // namespace orvane::shell::testing
