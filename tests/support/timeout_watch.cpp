// A test process that is about to be ended by ctest's time-out first prints the stacks of
// its threads: a hang then says where it hangs instead of only that it did. Linking the
// object library orvane_test_timeout_watch is all a test program does for it; ctest hands
// each test its time-out in ORVANE_TEST_TIMEOUT (seconds), and without it nothing is watched.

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
