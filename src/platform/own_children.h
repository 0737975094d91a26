#pragma once
// The processes this program started that still share its process group (WebKit's web and
// network processes, the reaper), ended before the program ends or starts again, hung or not.
// What left the group is not touched: the print host's own group (stopped and watched by the
// reaper) and an installer in a session of its own, which must outlive us.

#include <sys/types.h>

#include <chrono>
#include <string_view>
#include <vector>

namespace orvane {

// The live processes below this one, through members of its process group only (a zombie
// counts as ended).
std::vector<pid_t> own_group_descendants();

// The live children of this process whose executable's file name is `program`.
std::vector<pid_t> own_children_running(std::string_view program);

// Hangs up every private channel of this process (the unnamed socket pairs that its children
// hold the other end of), so that each child sees the program gone and ends on its own, as it
// would after the process's end: WebKit's network process writes what it holds first. What is
// still there after `grace` is killed. Every ended child is collected, so that a new image of
// this process inherits no zombie. Returns once none is left, or after a bound when the system
// does not end one.
void end_own_children(std::chrono::milliseconds grace);

}  // namespace orvane
