#pragma once
// The run-time grant that lets the server's pages in window "main" call the terminal's
// page commands.

#include "base/url.h"
#include "shell/app.h"
#include "terminal/terminal_state.h"

namespace orvane {

// Adds the capability "default-remote" for the origin of `server_url` on the first call for
// the application's `state` only, whether that attempt succeeds or not; a failure is logged.
void add_remote_capability_once(const shell::AppHandle& app, TerminalState& state,
                                const Url& server_url);

}  // namespace orvane
