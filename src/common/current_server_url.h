#pragma once
// The address the main window was last opened on, for the page guard of the page commands.

#include <mutex>
#include <optional>

#include "base/url.h"

namespace orvane {

// Process-wide: empty until the main window is first opened, then replaced on every opening
// and never emptied again.
struct CurrentServerUrl {
  std::mutex mutex;
  std::optional<Url> url;
};

// A copy of the held address, or none.
std::optional<Url> current_server_url();

// Replaces the held address by a copy of `url`. Only the main window's opener calls it.
void set_current_server_url(const Url& url);

}  // namespace orvane
