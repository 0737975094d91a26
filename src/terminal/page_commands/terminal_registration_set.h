#pragma once
// `terminal_registration_set`: the SPA pairs the terminal (a record text) or unpairs it
// (null).

#include <string_view>

#include "shell/command.h"

namespace orvane {

inline constexpr std::string_view kTerminalRegistrationSet = "terminal_registration_set";

// Reads "registration" before the page guard; stores a changed record and starts the print
// host with it, leaves an unchanged one alone while the print host runs, and clears the
// pairing for null, a missing key or a payload that is no object.
void terminal_registration_set(shell::Command command);

}  // namespace orvane
