#pragma once
// The backtrace of every thread of a running process, as gdb prints it: what a test that
// hangs or waits in vain shows of where the program stands.

#include <sys/types.h>

#include <string>

namespace orvane::test {

// gdb's backtrace of each thread of `pid`, bounded in time; a line saying so when gdb is
// not installed. Attaching needs the same user (or root) and no ptrace restriction.
std::string thread_stacks(pid_t pid);

}  // namespace orvane::test
