#pragma once
// `open_main_window_and_workers`: window "main" on the shop's web application, and what a
// running terminal needs beside it.

#include "base/result.h"
#include "base/url.h"
#include "shell/app.h"

namespace orvane {

// Opens window "main" on `server_url` and starts the print host (when paired), the
// connection monitor, the update task and the reset hot key. Fails with the window build's
// error, and at once, before the current server or the pairing is touched, while a main
// window exists or is being opened, or when the application has no terminal state.
Status open_main_window_and_workers(const shell::AppHandle& app, const Url& server_url);

// Fails with the error `open_main_window_and_workers` would give while window "main" exists
// or is being opened (or there is no terminal state), so that a caller can stop before it
// changes anything.
Status main_window_can_open(const shell::AppHandle& app);

}  // namespace orvane
