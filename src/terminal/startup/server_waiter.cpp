#include "terminal/startup/server_waiter.h"

#include <thread>

#include "terminal/terminal_state.h"

namespace orvane {

bool probe_until_limit(const Url& server_url, const ServerProbe& probe,
                       std::chrono::nanoseconds limit, std::chrono::nanoseconds pause) {
  const auto start = std::chrono::steady_clock::now();
  while (!probe(server_url)) {
    if (std::chrono::steady_clock::now() - start >= limit) return false;
    std::this_thread::sleep_for(pause);
  }
  return true;
}

void wait_for_server(ServerWaiter waiter) {
  const bool success =
      probe_until_limit(waiter.server_url, waiter.probe, waiter.limit, terminal_timings(waiter.app).probe_pause);
  WaitCompletion completion{waiter.app, waiter.server_url, success};
  // A loop that has ended takes nothing any more; the outcome is then dropped.
  (void)waiter.app.run_on_main_thread(
      [finish = std::move(waiter.finish), completion = std::move(completion)] { finish(completion); });
}

void start_server_waiter(ServerWaiter waiter) {
  const shell::AppHandle app = waiter.app;
  const Url server_url = waiter.server_url;
  const auto finish = waiter.finish;
  const Status started = app.spawn([waiter = std::move(waiter)]() mutable {
    wait_for_server(std::move(waiter));
  });
  if (!started) {
    // Nothing would ever end the wait otherwise, and the splash window would stay for good.
    const WaitCompletion failed{app, server_url, false};
    (void)app.run_on_main_thread([finish, failed] { finish(failed); });
  }
}

}  // namespace orvane
