/*
 * Polls a condition on the steady clock until it holds or the timeout passes.
 */
#include "support/wait.h"

#include <thread>

namespace orvane::test {

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                std::chrono::milliseconds every) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    // The condition is asked before the deadline is checked, so even a zero timeout asks it once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(every);
  }
}

}  // namespace orvane::test
