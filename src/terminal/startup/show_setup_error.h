#pragma once
// `show_setup_error`: the one way the shell writes to the setup page.

#include <string>
#include <string_view>

#include "shell/app.h"

namespace orvane {

// "showError('<text>')", the text escaped so that the page's `showError` receives it
// exactly: backslash, apostrophe, line feed and carriage return, in that order.
std::string setup_error_script(std::string_view text);

// Has the setup window, if there is one, show `text`; fire and forget.
void show_setup_error(const shell::AppHandle& app, std::string_view text);

}  // namespace orvane
