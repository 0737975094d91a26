#include "support/timeout_watch.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/thread_stacks.h"

namespace orvane::test {
namespace {

// Room for gdb to attach and print before ctest kills the process, on a loaded machine too.
constexpr int kMarginSeconds = 45;

bool watch() {
  const char* limit = std::getenv("ORVANE_TEST_TIMEOUT");
  const int seconds = limit ? std::atoi(limit) - kMarginSeconds : 0;
  if (seconds <= 0) return false;
  std::thread([seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::string stacks = thread_stacks(::getpid());
    std::fprintf(stderr, "---- still running after %d s; the stacks of its threads:\n%s", seconds,
                 stacks.c_str());
    std::fflush(stderr);
  }).detach();
  return true;
}

const bool kWatching = watch();

}  // namespace
}  // namespace orvane::test
