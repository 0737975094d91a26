#pragma once
// The clean-up of the end-to-end tests that leaves no child process behind, and the child
// processes themselves (support/child.h).

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/child.h"
#include "support/read_line.h"

namespace e2e {

using orvane::test::Child;
using orvane::test::current_environment;
using orvane::test::Environment;
using orvane::test::read_line;
using orvane::test::run_to_end;
using orvane::test::SpawnOptions;

// Makes this process the reaper of its orphaned descendants, so that a program which
// starts itself again stays within reach of the test.
void become_subreaper();
// The process ids of every live descendant of this process.
std::vector<pid_t> descendants();
// The state letter of a process or thread ('R', 'S', 'Z', ...) from its /proc stat file; '?'
// when it cannot be read.
char state_in(const std::string& stat_file);
// Whether `pid` names a live process (a zombie counts as ended).
bool process_alive(pid_t pid);
// The command line of a process, its arguments joined by spaces, or empty.
std::string command_line(pid_t pid);
// Kills every descendant and collects them. A number is signalled only while a pidfd holds
// its process and that process is still a descendant.
void kill_descendants();

}  // namespace e2e
