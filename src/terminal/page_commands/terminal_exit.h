#pragma once
// `terminal_exit`: the server's Home screen ends the terminal.

#include <string_view>

#include "shell/command.h"

namespace orvane {

inline constexpr std::string_view kTerminalExit = "terminal_exit";

// Behind the page guard: asks the shell to exit with 0 through its ordinary exit path (which
// stops the print host), then replies null.
void terminal_exit(shell::Command command);

}  // namespace orvane
