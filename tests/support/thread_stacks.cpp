/*
 * Runs gdb in batch mode against `pid` to print up to 30 frames of every thread, returning its
 * standard output and errors together. The outer `timeout 60` bounds how long a stuck attach can
 * hold the caller.
 */
#include "support/thread_stacks.h"

#include <unistd.h>

#include <cstdio>

namespace orvane::test {

std::string thread_stacks(pid_t pid) {
  if (::access("/usr/bin/gdb", X_OK) != 0) return "(no gdb on this machine)\n";
  const std::string command = "timeout 60 /usr/bin/gdb -nx -batch -p " + std::to_string(pid) +
                              " -ex 'set print frame-arguments none'"
                              " -ex 'thread apply all bt 30' 2>&1";
  std::string text;
  // popen starts its shell with posix_spawn: safe beside the test's other threads.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    ::pclose(pipe);
  }
  // Empty when popen fails.
  return text;
}

}  // namespace orvane::test
