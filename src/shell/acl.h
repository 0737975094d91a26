#pragma once
// Access-control data: permission manifests, capabilities and the grants they resolve to.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvane::shell {

// The manifest key of the program's own permissions; a permission identifier without a
// "<manifest>:" prefix is looked up there.
inline constexpr std::string_view kAppManifest = "__app-acl__";

struct Permission {
  std::string identifier;
  std::vector<std::string> allow;  // commands this permission grants
  std::vector<std::string> deny;   // commands this permission refuses
};

// The permissions of the program or of one part of the shell.
struct Manifest {
  std::map<std::string, Permission> permissions;  // by identifier
  // Named sets of permission identifiers (each resolved like a capability's own entries).
  std::map<std::string, std::vector<std::string>> sets;
};

// Which windows and pages a set of permissions applies to.
struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;      // window labels, matched exactly
  bool local = false;                    // the shell's embedded pages
  std::vector<std::string> remote_urls;  // URL patterns of remote pages ("<origin>/*")
  std::vector<std::string> permissions;  // "<manifest>:<permission>" or a bare identifier
};

// One grant (or refusal) of a command: the windows and page kinds it holds for.
struct Grant {
  std::vector<std::string> windows;
  bool local = false;
  std::vector<std::string> remote_urls;
  friend bool operator==(const Grant&, const Grant&) = default;
};

struct Grants {
  std::map<std::string, std::vector<Grant>> allowed;  // by command
  std::map<std::string, std::vector<Grant>> denied;   // by command; a match here always wins
};

struct AccessControl {
  std::map<std::string, Manifest> manifests;  // by manifest key ("__app-acl__", "core:window")
  Grants grants;                              // the resolved static grants
  // Set when the program declares its commands in a manifest of its own: then every command
  // is checked against the grants. Unset, only the shell's own commands are checked.
  bool app_has_manifest = false;
};

// Resolves a capability's permissions against the manifests into grants. Fails with
// "unknown permission {}" when an identifier (or a set member) names nothing.
Result<Grants> resolve_capability(const std::map<std::string, Manifest>& manifests,
                                  const Capability& capability);

// Adds `more` to `into`, keeping every grant.
void merge_grants(Grants& into, const Grants& more);

// The manifests of the shell's own page commands, for the application context.
// "core:window" holds "allow-set-fullscreen" / "deny-set-fullscreen" for the command
// "core:window|set_fullscreen" {fullscreen: bool}.
std::map<std::string, Manifest> shell_manifests();

}  // namespace orvane::shell
