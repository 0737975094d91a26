#pragma once
// What the download layer shares with the rest of the GTK back end. Internal to src/shell/gtk.

#include <webkit2/webkit2.h>

#include <cstddef>
#include <string>

namespace orvane::shell::gtk {

class Core;

// The web context's download signals.
void connect_downloads(WebKitWebContext* context, Core* core);

// The user's download folder (XDG), or the home folder when none is named or it is no
// folder: where a download is proposed and where the Save dialog opens.
std::string download_folder();

// How many downloads of `context` wait for their turn to be asked about (main thread).
std::size_t waiting_downloads(WebKitWebContext* context);

}  // namespace orvane::shell::gtk
