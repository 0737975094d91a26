#pragma once
// Window "customer-display": the SPA's popup for its customer display address, opened on
// the monitor that does not hold the main window and reused for later popups.

#include "base/url.h"
#include "shell/app.h"

namespace orvane {

// The new-window hook of window "main". A popup of another path keeps the web view's
// default; an invalid customer display address is refused; a valid one navigates the open
// customer display (and refuses the popup), or opens the window and answers with it.
shell::NewWindowResponse handle_new_window_request(const shell::AppHandle& app, const Url& server_url,
                                                   const Url& url, const shell::NewWindowFeatures& features);

// The navigation hook of the customer display: only customer display addresses of the
// origin of `display_url`, the address the window was opened on.
bool customer_display_navigation_guard(const Url& display_url, const Url& target);

// The new-window hook of the customer display: every popup is refused.
shell::NewWindowResponse deny_new_window(const Url& url, const shell::NewWindowFeatures& features);

}  // namespace orvane
