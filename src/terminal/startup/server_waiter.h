#pragma once
// The server waiter: a thread that probes an address until it answers or a time limit has
// passed, then hands the outcome to the main thread.

#include <chrono>
#include <functional>

#include "base/url.h"
#include "shell/app.h"

namespace orvane {

// Answers whether the server at the address may be used now; blocks while it asks.
using ServerProbe = std::function<bool(const Url& server_url)>;

// What a waiter hands to the main thread when its wait has ended.
struct WaitCompletion {
  shell::AppHandle app;
  Url server_url;
  bool success = false;  // a probe said yes before the limit passed
};

struct ServerWaiter {
  shell::AppHandle app;
  Url server_url;
  std::chrono::nanoseconds limit;  // counted from the start of the waiter thread
  ServerProbe probe;
  // Runs on the main thread with the outcome.
  std::function<void(const WaitCompletion&)> finish;
};

// Probes at once and again after each `pause` while the probe says no and less than `limit`
// has passed since the start; the limit is only looked at after a failed probe, so the last
// probe may begin up to one pause after it. Answers whether a probe said yes.
bool probe_until_limit(const Url& server_url, const ServerProbe& probe,
                       std::chrono::nanoseconds limit, std::chrono::nanoseconds pause);

// The body of a waiter thread.
void wait_for_server(ServerWaiter waiter);

// Starts a waiter thread. When no thread can be started the wait counts as failed at once:
// its completion runs on the main thread without a probe.
void start_server_waiter(ServerWaiter waiter);

}  // namespace orvane
