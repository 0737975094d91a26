#pragma once
// The download hook of window "main": the user chooses where a download goes.

#include <string>
#include <string_view>

#include "shell/window.h"

namespace orvane {

// The name the Save dialog proposes: the last component of the proposed destination, or
// "download" when it has none (a bare root, a path ending in "..") or it is no valid UTF-8.
std::string default_download_name(std::string_view proposed_path);

// A requested download asks for a place with the native Save dialog over the web view's
// window (the shell asks about one download at a time); the chosen path becomes its
// destination (an existing file there is replaced). A cancel, or a dialog that cannot be
// shown, cancels the download. A finished download does nothing.
bool save_download_as(const shell::WebView& webview, shell::DownloadEvent& event);

}  // namespace orvane
