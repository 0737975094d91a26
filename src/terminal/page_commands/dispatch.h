#pragma once
// `dispatch_ipc_command`: the program's handler of page commands that passed the shell's
// permission check, and the table of those commands that the grants are made from.

#include "base/result.h"
#include "config/app_permissions.h"
#include "shell/command.h"
#include "terminal/page_commands/page_command_table.h"

namespace orvane {

// True when the program takes the command (and answers it); false leaves it to the shell.
bool dispatch_ipc_command(shell::Command command);

// The program's page commands, each bound under its name; fails when two share a name.
Result<PageCommandTable> bind_program_page_commands();

// The names of the commands `dispatch_ipc_command` takes, for the grants.
PageCommandNames program_page_command_names();

}  // namespace orvane
