#pragma once
// The program's page commands under the shell's permission check: the manifest of the
// program's own permissions and the static capability "default".

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/acl.h"

namespace orvane {

// The names of the program's page commands by the pages they are granted to. The names are
// written once, beside their handlers, and handed in from there.
struct PageCommandNames {
  std::vector<std::string_view> embedded;  // the embedded pages of windows "main" and "setup"
  std::vector<std::string_view> server;    // the server's pages in "main", granted at run time
};

// "allow-set-fullscreen" from ("allow", "set_fullscreen"): the command in kebab-case.
std::string permission_name(std::string_view verb, std::string_view command);

// The manifest kept under "__app-acl__": an allow and a deny permission for each command.
shell::Manifest app_manifest(const PageCommandNames& commands);

// Windows "main" and "setup", embedded pages only: the window full-screen setter and the
// allow permission of each command for embedded pages. The shell's default core set is empty
// and adds nothing.
shell::Capability default_capability(const PageCommandNames& commands);

// The shell's manifests with the program's, the resolved grants of "default" and the mark
// that the program has a manifest of its own.
Result<shell::AccessControl> build_access_control(const PageCommandNames& commands);

}  // namespace orvane
