/*
 * Pure builders for window "main": its cache-busting first address, the address to load again
 * after its web process ends, the script that defines the terminal global, the user agent, and the
 * machine name from the environment. None of them opens or touches a window.
 */
#include "terminal/main_window/main_window_page.h"

#include <cstdlib>

#include "base/http_url_text.h"
#include "base/text.h"
#include "common/server_address.h"
#include "json/json_text.h"

namespace orvane {
Url main_window_url(const Url& server_url, int64_t unix_seconds) {
  Url url = server_url;
  url.append_query_pair("_t", std::to_string(unix_seconds));
  return url;
}

Url main_window_reload_url(const Url& server_url, const std::optional<Url>& shown, int64_t unix_seconds) {
  // A shown page of the server's origin is kept, so after a crash the user returns to the page
  // they were on.
  if (shown && same_origin(*shown, server_url)) return *shown;
  const Url first = main_window_url(server_url, unix_seconds);
  // If the text without credentials does not parse, the first address is returned as it is.
  if (auto bare = Url::parse(url_text_without_credentials(first))) return *bare;
  return first;
}

std::string main_window_init_script(const Url& server_url, std::string_view shell_version,
                                    const std::optional<std::string>& registration,
                                    std::string_view machine) {
  std::string script = "(function () { var own = window.location.origin === ";
  // An opaque origin gives a literal null, and `window.location.origin` is a string that never
  // strictly equals null, so `own` stays false on every page.
  script += server_url.origin().opaque ? "null" : json_string_literal(origin_text(server_url));
  script += "; window.__ORVANE_TERMINAL__ = Object.freeze({ version: ";
  script += json_string_literal(shell_version);
  script += ", registration: own ? ";
  script += registration ? json_string_literal(*registration) : "null";
  script += " : null, machine: own ? ";
  script += json_string_literal(machine);
  script += " : null }); })();";
  return script;
}

std::string main_window_user_agent(std::string_view shell_version) {
  std::string agent =
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/128.0.0.0 Safari/537.36 Edg/128.0.0.0 OrvaneTerminal/";
  agent += shell_version;
  return agent;
}

std::string machine_name() {
  const char* value = std::getenv("COMPUTERNAME");
  if (value == nullptr || !is_valid_utf8(value)) return {};
  return value;
}

}  // namespace orvane
