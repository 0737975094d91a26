#pragma once
// What window "main" gives the shop's web application: its first address, the global that
// every page finds, and the user agent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"

namespace orvane {

// The server address with the pair "_t" (the Unix seconds) appended to its query, so that
// no cache serves an old copy of the application.
Url main_window_url(const Url& server_url, int64_t unix_seconds);

// What window "main" loads again once its web process has ended: the page it showed, when
// that is a page of the server's origin; otherwise its first address anew, without the user
// information, which the window answers the server's login with instead.
Url main_window_reload_url(const Url& server_url, const std::optional<Url>& shown, int64_t unix_seconds);

// The script that defines the frozen `__ORVANE_TERMINAL__` in the main frame of every page.
// The pairing text and the machine name reach only pages of the server's own origin; an
// opaque server origin equals no page's origin at all, so its slot is a bare null.
std::string main_window_init_script(const Url& server_url, std::string_view shell_version,
                                    const std::optional<std::string>& registration,
                                    std::string_view machine);

std::string main_window_user_agent(std::string_view shell_version);

// COMPUTERNAME, or the empty text when it is unset or no valid UTF-8.
std::string machine_name();

}  // namespace orvane
