#pragma once
// A window whose web process has ended shows its last frame and answers nothing; every
// window of the terminal loads its page again instead, at the pace of `ReloadPace`.

#include <functional>

#include "base/result.h"
#include "base/url.h"
#include "shell/app.h"

namespace orvane {

// The address a window loads again, chosen when the reload is due.
using RecoveryPage = std::function<Result<Url>(const shell::WebView& webview)>;

// From now on, each end of the window's web process writes one debug.log line naming the
// window and the reason, and the window loads `page` again: at once, or later when it has
// been reloaded too often.
void recover_web_process(const shell::Window& window, RecoveryPage page);

}  // namespace orvane
