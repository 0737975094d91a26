#pragma once
// Turns arbitrary bytes into valid UTF-8 the way a browser decodes them.

#include <string>
#include <string_view>

#include "base/utf8.h"

namespace orvane {

// Copies valid UTF-8 sequences unchanged and replaces each maximal ill-formed part with
// U+FFFD, as the WHATWG UTF-8 decoder does.
std::string utf8_repaired(std::string_view bytes);

}  // namespace orvane
