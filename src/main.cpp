// The program entry: assembles the window shell from the compiled-in application context
// and runs its event loop on the main thread.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "base/http_client.h"
#include "common/debug_log.h"
#include "config/app_context.h"
#include "config/page_table.h"
#include "host/print_host.h"
#include "platform/heap.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/thread.h"
#include "shell/app.h"
#include "shell/dialogs.h"
#include "shell/shortcut.h"
#include "shell/updater_facility.h"
#include "terminal/main_window/run_event_hook.h"
#include "terminal/page_commands/dispatch.h"
#include "terminal/startup/bootstrap.h"
#include "terminal/startup/compositing.h"
#include "terminal/terminal_state.h"

namespace orvane {
namespace {

// The context thread's stack, fixed here rather than left to the main thread's limit.
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// A start that cannot complete ends before the event loop, with nothing in debug.log.
[[noreturn]] void fail_start(const std::string& message) {
  std::fputs(message.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(101);
}

shell::AppContext app_context_on_its_own_thread() {
  shell::EmbeddedPages pages = make_embedded_pages();
  std::optional<Result<shell::AppContext>> built;
  auto thread = NativeThread::start(
      kContextStackBytes,
      [&] { built = build_app_context(std::move(pages), program_page_command_names()); },
      "app-context");
  if (!thread) {
    fail_start("failed to create a thread with an 8 MiB stack for the application context: " +
               thread.error().message);
  }
  thread->join();
  if (!built || !*built) {
    fail_start((built ? built->error().message : std::string("no context was built")) +
               "\nthe generated application context failed during its creation");
  }
  return std::move(**built);
}

}  // namespace

[[noreturn]] void terminal_main() {
  use_one_heap();
  ignore_broken_pipes();
  // Before any thread: the start-up probe's first request runs beside WebKit's main loop.
  prepare_http_client();
  // Without the reaper a terminal that is killed outright leaves its print host running;
  // the program goes on, and the log says why.
  if (const Status reaper = start_child_reaper(); !reaper) debug_log(reaper.error().message);

  shell::AppBuilder builder;
  builder.facility(std::make_shared<shell::UpdaterFacility>());
  builder.facility(shell::make_dialog_facility());
  builder.facility(shell::make_global_shortcut_facility());
  builder.facility(std::make_shared<PrintHost>());
  builder.facility(std::make_shared<TerminalState>());
  builder.command_handler(dispatch_ipc_command);
  builder.setup(bootstrap_terminal);
  builder.compositing(compositing_wanted());
  builder.log([](const std::string& line) { debug_log(line); });

  auto app = builder.build(app_context_on_its_own_thread());
  if (!app) fail_start("building the application failed: " + app.error().message);
  app->run(run_event_hook);
}

}  // namespace orvane

int main() { orvane::terminal_main(); }
