#pragma once
// The two small windows of start-up: the splash window shown while a server is waited for,
// and the setup window on which the user types the server's address.

#include "base/result.h"
#include "shell/app.h"

namespace orvane {

// A splash window that cannot be built is ignored: the wait goes on without it.
void open_splash_window(const shell::AppHandle& app);
Status open_setup_window(const shell::AppHandle& app);
// Asks the splash window, if any, to close, as the user would.
void close_splash_window(const shell::AppHandle& app);

}  // namespace orvane
