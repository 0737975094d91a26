#pragma once
// An application without windows or an event loop, for code that asks its handle only for
// the context, the arguments and the facilities. Work for the main thread runs at once on
// the calling thread; windows cannot be made; an exit or restart aborts the test program.

#include <memory>
#include <vector>

#include "shell/app.h"

namespace orvane::test {

shell::AppHandle stand_in_app(shell::AppContext context = {},
                              std::vector<std::shared_ptr<shell::Facility>> facilities = {});

}  // namespace orvane::test
