#pragma once
// `terminal_exit`: the server's Home screen ends the terminal.

#include "shell/command.h"

namespace orvane {

// Behind the page guard: asks the shell to exit with 0 through its ordinary exit path (which
// stops the print host), then replies null.
void terminal_exit(shell::Command& command);

}  // namespace orvane
