/*
 * Answers whether the application's shared core holds a spare web view right now.
 */
#include "shell/gtk/core.h"
#include "shell/gtk/test_probe/testing.h"

namespace orvane::shell::testing {

bool holds_spare_web_view(const AppHandle& app) { return gtk::shared_core_of(app)->holds_spare_view(); }

}  // namespace orvane::shell::testing
