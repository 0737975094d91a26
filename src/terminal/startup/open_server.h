#pragma once
// Opening a known server address at start: at once when it is healthy, otherwise behind the
// splash window while a waiter probes it.

#include "base/result.h"
#include "base/url.h"
#include "shell/app.h"
#include "terminal/startup/server_waiter.h"

namespace orvane {

// Fails only when the server was healthy and the main window could not be opened.
Status open_server(const shell::AppHandle& app, const Url& server_url);

bool health_probe(const Url& server_url);

// Answers the probe about the address while the event loop keeps turning, so that what
// starts up for the first window goes on during the wait; nothing is shown meanwhile.
bool ask_beside_loop(const shell::AppHandle& app, const Url& server_url, const ServerProbe& probe);

// The completions of the two waiters, on the main thread.
void finish_wait_or_ask_retry(const WaitCompletion& completion);
void finish_wait_or_setup(const WaitCompletion& completion);

}  // namespace orvane
