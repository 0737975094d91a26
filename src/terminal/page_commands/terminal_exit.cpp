#include "terminal/page_commands/terminal_exit.h"

#include "common/debug_log.h"
#include "shell/app.h"
#include "terminal/page_commands/page_guard.h"

namespace orvane {

void terminal_exit(shell::Command command) {
  if (const Result<Url> server = guard_server_page(kTerminalExit, command.webview()); !server) {
    command.responder().reject(server.error().message);
    return;
  }
  debug_log("terminal_exit: the user exited from the Home screen");
  command.webview().app().exit(0);
  // After the exit request: the page may never see it.
  command.responder().resolve();
}

}  // namespace orvane
