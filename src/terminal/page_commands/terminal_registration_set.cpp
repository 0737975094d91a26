#include "terminal/page_commands/terminal_registration_set.h"

#include "common/debug_log.h"
#include "common/server_address.h"
#include "host/print_host.h"
#include "registration/registration.h"
#include "shell/app.h"
#include "terminal/page_commands/page_guard.h"

namespace orvane {
namespace {

Status set_registration(const shell::WebView& webview, const Url& server_url,
                        const std::optional<std::string>& record) {
  const auto host = print_host(webview.app());
  if (!record) return clear_registration("the SPA unpaired", host.get());

  const Result<std::string> normalized = normalize_registration(*record);
  if (!normalized) return std::unexpected(normalized.error());

  const std::string origin = origin_text(server_url);
  // Only an equal record asks whether the print host runs: a running host with this very
  // record needs nothing, any other state needs a new start.
  if (load_registration(origin) == *normalized && host && host->running()) return {};

  if (Status saved = save_registration(origin, *normalized); !saved) return saved;
  debug_log("registration stored by the SPA");
  if (host) host->start(server_url, *normalized, webview.app().context().package.version);
  return {};
}

}  // namespace

void terminal_registration_set(shell::Command command) {
  // An argument the shell cannot read is answered before the guard, and so never logged.
  const Result<std::optional<std::string>> record = command.optional_string_arg("registration");
  if (!record) {
    command.responder().reject(record.error().message);
    return;
  }
  const Result<Url> server = guard_server_page(kTerminalRegistrationSet, command.webview());
  if (!server) {
    command.responder().reject(server.error().message);
    return;
  }
  command.responder().reply(set_registration(command.webview(), *server, *record));
}

}  // namespace orvane
