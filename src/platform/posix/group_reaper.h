#pragma once
// The process groups of our children, ended by a small program of ours (orvane-reaper) when
// this process ends in any way. The parent-death signal reaches a child only, never the
// helpers that it started itself; and a process that is killed outright runs no clean-up of
// its own.

#include <sys/types.h>

#include "base/result.h"

namespace orvane::posix {

class GroupReaper {
 public:
  // Starts the reaper program on first use; without one (it is missing or could not be
  // started) the calls below do nothing.
  GroupReaper();
  GroupReaper(const GroupReaper&) = delete;
  GroupReaper& operator=(const GroupReaper&) = delete;

  void watch(pid_t group);
  // Called while the group's leader still holds its number (ended, not yet collected).
  void forget(pid_t group);
  // Tells the reaper that this process ends its other children itself (see
  // `end_own_children`), before it hangs up.
  void ending_cleanly();
  // Why the reaper is not running, naming its path and the system's reason; none when it runs.
  const Status& started() const { return started_; }

 private:
  void send(int value);
  int socket_ = -1;
  Status started_;
};

GroupReaper& group_reaper();
// The reaper when one has been started or tried, else null (no child was ever started).
GroupReaper* started_group_reaper();

}  // namespace orvane::posix

namespace orvane {
using posix::group_reaper;
using posix::GroupReaper;
}  // namespace orvane
