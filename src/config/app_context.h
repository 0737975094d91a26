#pragma once
// `build_app_context`: the compiled-in application context the shell is built from.

#include "base/result.h"
#include "config/app_permissions.h"
#include "shell/context.h"
#include "shell/embedded_pages.h"

namespace orvane {

// The grants are those of `commands`. Fails only when a constant does not parse (the
// development address, the version or a permission of "default"); the error says which.
Result<shell::AppContext> build_app_context(shell::EmbeddedPages pages,
                                            const PageCommandNames& commands);

}  // namespace orvane
