#pragma once
// `run_event_hook`: the program's run-event callback.

#include "shell/app.h"

namespace orvane {

// On the application's exit event, stops the print host (waiting for its end) before the
// shell cleans up or starts the program again. Every other event is left to the shell.
void run_event_hook(const shell::AppHandle& app, const shell::RunEvent& event);

}  // namespace orvane
