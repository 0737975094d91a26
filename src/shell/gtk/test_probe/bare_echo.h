#pragma once
// A yardstick for the benchmarks of the command channel.

#include "base/result.h"

namespace orvane::shell {

class Window;

namespace bench {

// Bare message handlers on the window's web view, outside the command channel, that answer
// at once: "bare" answers every message [id, ...] by calling the page's
// `window.__bareReply(id)`, "bare_reply" resolves the page's postMessage promise with null
// through WebKit's message reply. Installed for the view's next page.
Status install_bare_echo(const Window& window);

}  // namespace bench
}  // namespace orvane::shell
