#pragma once
// `dispatch_ipc_command`: the program's handler of page commands that passed the shell's
// permission check.

#include "shell/command.h"

namespace orvane {

// True when the program takes the command (and answers it); false leaves it to the shell.
bool dispatch_ipc_command(shell::Command command);

}  // namespace orvane
