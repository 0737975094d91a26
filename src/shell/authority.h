#pragma once
// The live grants of page commands: who may call what, checked on every call.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url.h"
#include "shell/acl.h"

namespace orvane::shell {

// A remote URL pattern. "<origin>/*" matches every URL of that origin (scheme, host and
// port), whatever its path, query or fragment; "<origin><path>*" also requires the path to
// begin with <path>; a pattern without "*" matches that path and query, whatever the fragment.
class RemotePattern {
 public:
  // Fails when the text before the "*" is no absolute URL with a host.
  static Result<RemotePattern> parse(std::string_view text);
  bool matches(const Url& url) const;
  Origin origin() const { return base_.origin(); }

 private:
  Url base_;
  bool wildcard_ = false;
};

// Where a call comes from.
struct CallSite {
  std::string window;      // the calling window's label
  bool local = false;      // the page is one of the shell's embedded pages
  std::optional<Url> url;  // the committed URL of the calling page
};

// A page is local when it is served by the embedded-page protocol (orvane://localhost/...).
bool is_embedded_page_url(const Url& url);

class Authority {
 public:
  explicit Authority(AccessControl acl);

  // Resolves the capability against the manifests and adds its grants; nothing is added
  // when a permission is unknown or a remote pattern cannot be read.
  Status add_capability(const Capability& capability);

  // Whether the call may go on: a matching refusal wins over any grant; a command under no
  // check (a program command while the program declares no manifest) always may.
  bool allows(std::string_view command, const CallSite& site) const;

  // Whether any grant names the window (the window then receives the page-side bridge).
  bool window_has_grants(std::string_view window) const;

  // The origins of the window's pages that may receive the page-side bridge (the embedded
  // pages count as orvane://localhost); none when every page may (no program manifest). The
  // grants still decide each call.
  std::optional<std::vector<Origin>> bridge_origins(std::string_view window) const;

  // Commands the shell itself answers; always checked.
  static bool is_shell_command(std::string_view command);

 private:
  mutable std::mutex mutex_;
  // The remote patterns of the grants as read so far (none: unreadable), by their text.
  mutable std::map<std::string, std::optional<RemotePattern>, std::less<>> patterns_;
  std::map<std::string, Manifest> manifests_;
  Grants grants_;
  bool app_has_manifest_ = false;
};

}  // namespace orvane::shell
