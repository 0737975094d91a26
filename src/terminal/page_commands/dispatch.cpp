#include "terminal/page_commands/dispatch.h"

#include <memory>

#include "shell/app.h"
#include "terminal/page_commands/terminal_exit.h"
#include "terminal/page_commands/terminal_registration_set.h"
#include "terminal/startup/submit_server_url.h"

namespace orvane {
namespace {

// The command goes to a task of its own; nothing of it runs on the calling thread.
void hand_to_task(shell::Command command) {
  const shell::AppHandle app = command.webview().app();
  // A task is a copyable function, and a command is move-only.
  auto shared = std::make_shared<shell::Command>(std::move(command));
  if (const Status spawned = app.spawn([shared] { submit_server_url(std::move(*shared)); });
      !spawned) {
    shared->responder().reject(spawned.error().message);
  }
}

const PageCommandTable& program_page_commands() {
  // A clash of names is caught by the table's unit test; were one built all the same, the
  // program would take no page command rather than the wrong one.
  static const PageCommandTable table = bind_program_page_commands().value_or(PageCommandTable());
  return table;
}

}  // namespace

Result<PageCommandTable> bind_program_page_commands() {
  PageCommandTable table;
  for (const PageCommand& command : {
           PageCommand{kSubmitServerUrl, hand_to_task, PageCommandCallers::EmbeddedPages},
           PageCommand{kTerminalRegistrationSet, terminal_registration_set,
                       PageCommandCallers::ServerPages},
           PageCommand{kTerminalExit, terminal_exit, PageCommandCallers::ServerPages},
       }) {
    if (Status bound = table.bind(command); !bound) return std::unexpected(bound.error());
  }
  return table;
}

PageCommandNames program_page_command_names() { return program_page_commands().names(); }

bool dispatch_ipc_command(shell::Command command) {
  const PageCommand* bound = program_page_commands().find(command.name());
  if (!bound) return false;
  bound->handler(std::move(command));
  return true;
}

}  // namespace orvane
