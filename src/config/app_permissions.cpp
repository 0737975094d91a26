#include "config/app_permissions.h"

#include <algorithm>

namespace orvane {

std::string permission_name(std::string_view verb, std::string_view command) {
  std::string name = std::string(verb) + "-" + std::string(command);
  std::replace(name.begin() + static_cast<std::ptrdiff_t>(verb.size()), name.end(), '_', '-');
  return name;
}

shell::Manifest app_manifest() {
  shell::Manifest manifest;
  for (std::string_view command : {kSubmitServerUrl, kTerminalExit, kTerminalRegistrationSet}) {
    std::string allow = permission_name("allow", command);
    std::string deny = permission_name("deny", command);
    manifest.permissions[allow] = {allow, {std::string(command)}, {}};
    manifest.permissions[deny] = {deny, {}, {std::string(command)}};
  }
  return manifest;
}

shell::Capability default_capability() {
  shell::Capability capability;
  capability.identifier = "default";
  capability.windows = {"main", "setup"};
  capability.local = true;
  capability.permissions = {"core:window:allow-set-fullscreen",
                            permission_name("allow", kSubmitServerUrl)};
  return capability;
}

Result<shell::AccessControl> build_access_control() {
  shell::AccessControl acl;
  acl.manifests = shell::shell_manifests();
  acl.manifests[std::string(shell::kAppManifest)] = app_manifest();
  auto grants = shell::resolve_capability(acl.manifests, default_capability());
  if (!grants) return std::unexpected(grants.error());
  acl.grants = std::move(*grants);
  acl.app_has_manifest = true;
  return acl;
}

}  // namespace orvane
