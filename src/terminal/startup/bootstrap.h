#pragma once
// `bootstrap_terminal`: the setup hook, run once on the main thread when the event loop is
// ready.

#include "base/result.h"
#include "shell/app.h"

namespace orvane {

// Never reports a failure: start-up failures end the program on their own terms.
Status bootstrap_terminal(const shell::AppHandle& app);

}  // namespace orvane
