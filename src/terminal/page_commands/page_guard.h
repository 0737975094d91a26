#pragma once
// `guard_server_page`: the check, at the moment of the call, that a page command comes from
// the server's own page in window "main".

#include <string_view>

#include "base/result.h"
#include "base/url.h"
#include "shell/window.h"

namespace orvane {

// The address window "main" was last opened on, when `webview` is labelled "main" and shows
// a page of that address's origin now. Otherwise the reply text: "no server" before any main
// window (or without a terminal state), the shell's text when the web view cannot give its page, or "not allowed from this
// page" after the refusal has been logged under the name of `command`.
Result<Url> guard_server_page(std::string_view command, const shell::WebView& webview);

}  // namespace orvane
