/*
 * Grants the server's pages in window "main" the page commands meant for server pages, as one
 * remote capability that covers every path under the server's origin. A once-only flag in the
 * terminal state makes every later call return at once.
 */
#include "terminal/main_window/remote_capability.h"

#include <string>
#include <string_view>

#include "common/debug_log.h"
#include "common/server_address.h"
#include "config/app_permissions.h"
#include "shell/authority.h"
#include "terminal/page_commands/dispatch.h"

namespace orvane {
void add_remote_capability_once(const shell::AppHandle& app, TerminalState& state,
                                const Url& server_url) {
  // The flag is used up even when the pattern or the grant fails below, so a failed grant is never
  // retried.
  if (!state.first_remote_capability()) return;
  const std::string pattern = origin_text(server_url) + "/*";
  if (!shell::RemotePattern::parse(pattern)) {
    debug_log("ERROR: cannot express " + pattern + " as a capability URL; the SPA gets no shell IPC");
    return;
  }
  shell::Capability capability;
  capability.identifier = "default-remote";
  capability.windows = {"main"};
  capability.local = false;
  capability.remote_urls = {pattern};
  // Only commands for server pages are listed here, so the commands for embedded pages stay out of
  // this grant.
  for (std::string_view command : program_page_command_names().server) {
    capability.permissions.push_back(permission_name("allow", command));
  }
  if (const Status added = app.add_capability(capability); !added) {
    debug_log("ERROR: adding the remote capability failed: " + added.error().message);
  }
}

}  // namespace orvane
