#pragma once
// What a failed test prints about the processes it started: whether the program still runs,
// what each of its threads waits in, and the program's own stacks when gdb is at hand. A start
// that shows nothing for a minute says nothing by itself; this says where it stands.

#include <sys/types.h>

#include <optional>
#include <string>

namespace e2e {

// Each live descendant of this process with its threads, and where `program` ended or, while
// it runs, the backtrace of its threads. `exit_code` is the program's, when it has ended.
std::string process_report(pid_t program, std::optional<int> exit_code);

}  // namespace e2e
