#pragma once
// An X server of the calling process's own, for shell tests and benchmarks.

#include <sys/types.h>

namespace orvane::shell::test {

// Starts Xvfb on a free display and points DISPLAY at it. The server dies with this
// process. Answers its process id, or -1 when it did not start.
pid_t start_xvfb();

// Ends a server that `start_xvfb` started and waits for it.
void stop_xvfb(pid_t pid);

}  // namespace orvane::shell::test
