#pragma once
// `EmbeddedPages`, the page table that the program entry hands to `build_app_context`.

#include "shell/embedded_pages.h"

namespace orvane {

// The three stored pages in table order; no content security policy, so no hashes.
shell::EmbeddedPages make_embedded_pages();

}  // namespace orvane
