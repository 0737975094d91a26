#include "terminal/main_window/run_event_hook.h"

#include "host/print_host.h"

namespace orvane {

void run_event_hook(const shell::AppHandle&, const shell::RunEvent& event) {
  if (event.kind == shell::RunEventKind::Exit) stop_print_host();
}

}  // namespace orvane
