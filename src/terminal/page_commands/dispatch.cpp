#include "terminal/page_commands/dispatch.h"

#include <memory>
#include <string_view>

#include "shell/app.h"
#include "terminal/page_commands/terminal_exit.h"
#include "terminal/page_commands/terminal_registration_set.h"
#include "terminal/startup/submit_server_url.h"

namespace orvane {
namespace {

// Byte for byte: no case folding, no trimming.
constexpr std::string_view kExit = "terminal_exit";
constexpr std::string_view kRegistrationSet = "terminal_registration_set";
constexpr std::string_view kSubmitServerUrl = "submit_server_url";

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

}  // namespace

bool dispatch_ipc_command(shell::Command command) {
  const std::string_view name = command.name();
  if (name == kSubmitServerUrl) {
    hand_to_task(std::move(command));
  } else if (name == kExit) {
    terminal_exit(command);
  } else if (name == kRegistrationSet) {
    terminal_registration_set(command);
  } else {
    return false;
  }
  return true;
}

}  // namespace orvane
