/*
 * Resolves capabilities into per-command grants. collect walks a capability's permission
 * references through the manifests, expands named sets recursively and gathers the permissions
 * they reach. resolve_capability then attaches the capability's window and page scope to every
 * allowed and denied command of those permissions. add_grant keeps each command's list free of
 * equal grants, both when resolving and when merging.
 */
#include "shell/acl.h"

#include <algorithm>
#include <set>

namespace orvane::shell {

namespace {

// "<manifest>:<name>" splits at the last colon ("core:window:allow-x" -> "core:window");
// a bare name belongs to the program's manifest.
std::pair<std::string, std::string> split_reference(const std::string& reference) {
  auto colon = reference.rfind(':');
  if (colon == std::string::npos) return {std::string(kAppManifest), reference};
  return {reference.substr(0, colon), reference.substr(colon + 1)};
}

Status collect(const std::map<std::string, Manifest>& manifests, const std::string& reference,
               std::set<std::string>& seen, std::vector<const Permission*>& out) {
  // A reference that was already visited is skipped with success, which stops cycles between sets
  // and avoids repeated work.
  if (!seen.insert(reference).second) return {};
  auto [manifest_key, name] = split_reference(reference);
  auto manifest = manifests.find(manifest_key);
  if (manifest == manifests.end()) return fail("unknown permission " + reference);
  // A permission is looked up before a set of the same name, so the permission wins.
  if (auto p = manifest->second.permissions.find(name); p != manifest->second.permissions.end()) {
    out.push_back(&p->second);
    return {};
  }
  if (auto set = manifest->second.sets.find(name); set != manifest->second.sets.end()) {
    for (const auto& member : set->second) {
      // A set member without a prefix belongs to the set's own manifest.
      std::string full = member.find(':') == std::string::npos && manifest_key != kAppManifest
                             ? manifest_key + ":" + member
                             : member;
      // The first failure inside a set ends the whole resolution.
      if (auto s = collect(manifests, full, seen, out); !s) return s;
    }
    return {};
  }
  return fail("unknown permission " + reference);
}

void add_grant(std::map<std::string, std::vector<Grant>>& map, const std::string& command,
               const Grant& grant) {
  auto& list = map[command];
  // Grants are compared on all three fields, so the same scope reached twice is listed once.
  if (std::find(list.begin(), list.end(), grant) == list.end()) list.push_back(grant);
}

}  // namespace

Result<Grants> resolve_capability(const std::map<std::string, Manifest>& manifests,
                                  const Capability& capability) {
  std::set<std::string> seen;
  std::vector<const Permission*> permissions;
  for (const auto& reference : capability.permissions)
    if (auto s = collect(manifests, reference, seen, permissions); !s)
      return std::unexpected(s.error());

  // One grant built from the capability's scope is shared by every command reached: for example,
  // windows {"main"} with local true applies to both allowed and denied commands.
  Grant grant{capability.windows, capability.local, capability.remote_urls};
  Grants grants;
  for (const Permission* p : permissions) {
    for (const auto& command : p->allow) add_grant(grants.allowed, command, grant);
    for (const auto& command : p->deny) add_grant(grants.denied, command, grant);
  }
  return grants;
}

void merge_grants(Grants& into, const Grants& more) {
  for (const auto& [command, list] : more.allowed)
    for (const auto& g : list) add_grant(into.allowed, command, g);
  for (const auto& [command, list] : more.denied)
    for (const auto& g : list) add_grant(into.denied, command, g);
}

std::map<std::string, Manifest> shell_manifests() {
  Manifest window;
  window.permissions["allow-set-fullscreen"] = {
      "allow-set-fullscreen", {"core:window|set_fullscreen"}, {}};
  window.permissions["deny-set-fullscreen"] = {
      "deny-set-fullscreen", {}, {"core:window|set_fullscreen"}};
  return {{"core:window", window}};
}

}  // namespace orvane::shell
