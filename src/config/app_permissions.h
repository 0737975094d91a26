#pragma once
// The program's page commands under the shell's permission check: the manifest of the
// program's own permissions and the static capability "default".

#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/acl.h"

namespace orvane {

inline constexpr std::string_view kSubmitServerUrl = "submit_server_url";
inline constexpr std::string_view kTerminalExit = "terminal_exit";
inline constexpr std::string_view kTerminalRegistrationSet = "terminal_registration_set";

// "allow-terminal-exit" from ("allow", "terminal_exit"): the command in kebab-case.
std::string permission_name(std::string_view verb, std::string_view command);

// The manifest kept under "__app-acl__": an allow and a deny permission for each command.
shell::Manifest app_manifest();

// Windows "main" and "setup", embedded pages only: the window full-screen setter and
// "allow-submit-server-url". The shell's default core set is empty and adds nothing.
shell::Capability default_capability();

// The shell's manifests with the program's, the resolved grants of "default" and the mark
// that the program has a manifest of its own.
Result<shell::AccessControl> build_access_control();

}  // namespace orvane
