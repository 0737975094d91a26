#pragma once
// The navigation hook of window "main": it keeps the main window on the server's pages.

#include "base/url.h"

namespace orvane {

// Allows pages of the scheme about and of the server's origin (a blob: address by the
// origin written inside it); refuses every other target and logs its origin.
bool main_window_navigation_guard(const Url& server_url, const Url& target);

}  // namespace orvane
