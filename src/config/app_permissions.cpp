/*
 * Derives the program's permissions from the command names. Each command gets an allow and a deny
 * permission in the app manifest. The "default" capability takes only the embedded commands' allow
 * permissions. build_access_control resolves it against the shell's manifests plus the app's to
 * get the grants.
 */
#include "config/app_permissions.h"

#include <algorithm>

namespace orvane {

std::string permission_name(std::string_view verb, std::string_view command) {
  std::string name = std::string(verb) + "-" + std::string(command);
  // Only the command part is rewritten, since the replacement starts after the verb. E.g. ("deny",
  // "get_status") gives "deny-get-status".
  std::replace(name.begin() + static_cast<std::ptrdiff_t>(verb.size()), name.end(), '_', '-');
  return name;
}

shell::Manifest app_manifest(const PageCommandNames& commands) {
  shell::Manifest manifest;
  // Server commands get permissions too, though "default" grants none of them. A name in both
  // lists overwrites its entries with equal ones.
  for (const auto* names : {&commands.embedded, &commands.server}) {
    for (std::string_view command : *names) {
      std::string allow = permission_name("allow", command);
      std::string deny = permission_name("deny", command);
      manifest.permissions[allow] = {allow, {std::string(command)}, {}};
      manifest.permissions[deny] = {deny, {}, {std::string(command)}};
    }
  }
  return manifest;
}

shell::Capability default_capability(const PageCommandNames& commands) {
  shell::Capability capability;
  capability.identifier = "default";
  capability.windows = {"main", "setup"};
  capability.local = true;
  capability.permissions = {"core:window:allow-set-fullscreen"};
  for (std::string_view command : commands.embedded) {
    capability.permissions.push_back(permission_name("allow", command));
  }
  return capability;
}

Result<shell::AccessControl> build_access_control(const PageCommandNames& commands) {
  shell::AccessControl acl;
  acl.manifests = shell::shell_manifests();
  acl.manifests[std::string(shell::kAppManifest)] = app_manifest(commands);
  // Must follow the insertion of the app manifest, because "default" names permissions that only
  // that manifest defines.
  auto grants = shell::resolve_capability(acl.manifests, default_capability(commands));
  if (!grants) return std::unexpected(grants.error());
  acl.grants = std::move(*grants);
  acl.app_has_manifest = true;
  return acl;
}

}  // namespace orvane
