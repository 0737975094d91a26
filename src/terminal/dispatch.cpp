#include "terminal/dispatch.h"

namespace orvane {

// No command of the program is handled yet: the shell answers every one itself.
bool dispatch_ipc_command(shell::Command) { return false; }

}  // namespace orvane
