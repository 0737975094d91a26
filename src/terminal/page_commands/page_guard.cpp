#include "terminal/page_commands/page_guard.h"

#include <string>

#include "common/debug_log.h"
#include "common/server_address.h"
#include "shell/app.h"
#include "terminal/terminal_state.h"

namespace orvane {

Result<Url> guard_server_page(std::string_view command, const shell::WebView& webview) {
  const auto state = terminal_state(webview.app());
  std::optional<Url> server = state ? state->current_server_url() : std::nullopt;
  if (!server) return fail("no server");
  // The page shown now, never an address the message carries: a page cannot speak for
  // another one.
  Result<Url> page = webview.url();
  if (!page) return std::unexpected(page.error());
  if (webview.label() == "main" && same_origin(*page, *server)) return std::move(*server);
  debug_log(std::string(command) + " refused for a page of " + origin_text(*page));
  return fail("not allowed from this page");
}

}  // namespace orvane
