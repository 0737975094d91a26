#pragma once
// The machine-wide address file that an administrator may set up for every user:
// Orvane/config/server-url.txt under $ProgramData.

#include <optional>

#include "base/url.h"

namespace orvane {

// Its address when the file is trusted and holds one. An untrusted file is logged and
// skipped; a missing, unreadable or empty one is skipped without a word.
std::optional<Url> load_machine_server_url();

}  // namespace orvane
