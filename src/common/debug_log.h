#pragma once

#include <string_view>

namespace orvane {

// Appends "[<unix seconds>] <message>\n" to debug.log in the per-user data folder.
// Never fails from the caller's view and takes no lock: any thread may call it at any time.
void debug_log(std::string_view message);

}  // namespace orvane
