#pragma once
// The terminal's application on the real window shell for tests, built from the program's
// own context (its embedded pages, identity and grants) with web data kept in memory.

#include <memory>

#include "shell/app.h"

namespace orvane::test {

// Builds from `builder`, which holds the test's facilities and handlers, and starts the
// application with `on_event`. Without `program_grants` every program command passes the
// shell's check, so that the page guard is what answers. Fails the test and answers none
// when the application cannot be built or started.
std::unique_ptr<shell::App> start_terminal_app(shell::AppBuilder& builder,
                                               shell::RunEventCallback on_event = {},
                                               bool program_grants = true);

}  // namespace orvane::test
