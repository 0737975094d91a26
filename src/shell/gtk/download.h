#pragma once
// What the download layer shares with the rest of the GTK back end. Internal to src/shell/gtk.

#include <string>

namespace orvane::shell::gtk {

// The user's download folder (XDG), or the home folder when none is named or it is no
// folder: where a download is proposed and where the Save dialog opens.
std::string download_folder();

}  // namespace orvane::shell::gtk
