/*
 * Navigation filter for window "main": about pages and pages of the server's origin pass, and any
 * other target is refused with its origin logged.
 */
#include "terminal/main_window/navigation_guard.h"

#include "common/debug_log.h"
#include "common/server_address.h"

namespace orvane {

bool main_window_navigation_guard(const Url& server_url, const Url& target) {
  if (target.scheme() == "about") return true;
  if (same_origin(target, server_url)) return true;
  debug_log("main window navigation refused: " + origin_text(target));
  return false;
}

}  // namespace orvane
