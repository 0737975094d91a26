#pragma once
// host.log, where the print host's output goes.

#include "platform/process.h"

namespace orvane {

// Prepares host.log for one start of the print host: creates the per-user folder, moves a
// file grown past 2 MiB to host.log.1, and opens it for appending, closed to others when it
// was open to them; while the host runs, the file is moved the same way whenever it has grown
// past 2 MiB. Without a folder, or when the file cannot be opened (something other than a
// regular file in its place, a link of either kind included), the output goes to the null
// device. Nothing is logged.
Result<ChildOutput> open_host_log();

}  // namespace orvane
