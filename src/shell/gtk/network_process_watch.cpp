// WebKit starts a new network process by itself once its network process has ended (it
// crashed, or WebKit ended it for its memory), but the pages that one served are left with
// failed loads and closed connections, and nothing of WebKit's says so. The watch notices the
// end among the program's children, and every window then loads its page again, as after an
// end of its web process.

#include <algorithm>
#include <vector>

#include "platform/own_children.h"
#include "shell/gtk/backend_window.h"
#include "shell/gtk/core.h"
#include "shell/gtk/network_process_watch.h"

namespace orvane::shell::gtk {

namespace {

constexpr guint kLookEverySeconds = 1;
constexpr const char* kNetworkProgram = "WebKitNetworkProcess";

struct NetworkProcessWatch {
  Core* core;
  std::vector<pid_t> known;  // sorted
};

gboolean look(gpointer data) {
  auto* watch = static_cast<NetworkProcessWatch*>(data);
  std::vector<pid_t> now = own_children_running(kNetworkProgram);
  std::sort(now.begin(), now.end());
  const bool ended =
      !std::includes(now.begin(), now.end(), watch->known.begin(), watch->known.end());
  watch->known = std::move(now);
  if (ended) watch->core->network_process_ended();
  return G_SOURCE_CONTINUE;
}

}  // namespace

guint watch_network_process(Core* core) {
  return g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, kLookEverySeconds, look, new NetworkProcessWatch{core, {}},
      [](gpointer data) { delete static_cast<NetworkProcessWatch*>(data); });
}

void Core::network_process_ended() {
  for (const Window& w : windows()) {
    const BackendWindowPtr ref = backend_window_of(w);
    if (!ref->window) continue;
    WindowEvent event;
    event.kind = WindowEventKind::WebProcessTerminated;
    event.label = ref->label;
    event.termination = WebProcessTermination::NetworkProcessEnded;
    window_event(ref, event);
  }
}

}  // namespace orvane::shell::gtk
