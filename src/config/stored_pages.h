#pragma once
// The embedded pages as the build stores them: "/setup.html", "/splash.html", "/index.html",
// each one Brotli stream of the page's exact bytes. Generated from no-frontend/ at build time.

#include <span>

#include "shell/embedded_pages.h"

namespace orvane {

std::span<const shell::EmbeddedPage> stored_pages();

}  // namespace orvane
