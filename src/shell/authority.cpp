/*
 * Parses remote URL patterns and decides, call by call, whether a window's page may run a command.
 * Authority keeps manifests and merged grants under one mutex. add_capability grows the grants,
 * and allows, window_has_grants and bridge_origins read them under that lock. Pattern text is
 * parsed lazily during checks and cached in patterns_, including unreadable text as nullopt.
 * Without a program manifest, only "core:" commands are checked.
 */
#include "shell/authority.h"

#include <algorithm>
#include <functional>

namespace orvane::shell {

Result<RemotePattern> RemotePattern::parse(std::string_view text) {
  RemotePattern pattern;
  std::string_view head = text;
  if (!head.empty() && head.back() == '*') {
    head.remove_suffix(1);
    pattern.wildcard_ = true;
  }
  if (head.find('*') != std::string_view::npos)
    return fail("invalid URL pattern " + std::string(text));
  auto url = Url::parse(head);
  if (!url || !url->has_host() || url->origin().opaque)
    return fail("invalid URL pattern " + std::string(text));
  if (pattern.wildcard_ && (url->query() || url->fragment()))
    return fail("invalid URL pattern " + std::string(text));
  pattern.base_ = std::move(*url);
  return pattern;
}

bool RemotePattern::matches(const Url& url) const {
  if (!url.origin().same_as(base_.origin())) return false;
  // Credentials in a page's address are no part of what a pattern names.
  std::string path = url.pathname();
  std::string base_path = base_.pathname();
  if (wildcard_) return path.starts_with(base_path);
  return path == base_path && url.query() == base_.query();
}

bool is_embedded_page_url(const Url& url) {
  return url.scheme() == "orvane" && url.hostname() == "localhost";
}

Authority::Authority(AccessControl acl)
    : manifests_(std::move(acl.manifests)),
      grants_(std::move(acl.grants)),
      app_has_manifest_(acl.app_has_manifest) {}

// All remote patterns are parsed before the lock is taken, so one unreadable pattern adds nothing.
// A failed resolve_capability also leaves grants_ untouched.
Status Authority::add_capability(const Capability& capability) {
  for (const auto& text : capability.remote_urls)
    if (auto p = RemotePattern::parse(text); !p) return std::unexpected(p.error());
  std::lock_guard lock(mutex_);
  auto grants = resolve_capability(manifests_, capability);
  if (!grants) return std::unexpected(grants.error());
  merge_grants(grants_, *grants);
  return {};
}

bool Authority::is_shell_command(std::string_view command) { return command.starts_with("core:"); }

namespace {

using PatternCache = std::map<std::string, std::optional<RemotePattern>, std::less<>>;

// A grant covers only the windows it lists. A local page matches on the grant's local flag alone.
// A remote page without a committed URL matches no grant.
bool grant_matches(const Grant& grant, const CallSite& site, PatternCache& patterns) {
  if (std::find(grant.windows.begin(), grant.windows.end(), site.window) == grant.windows.end())
    return false;
  if (site.local) return grant.local;
  if (!site.url) return false;
  for (const auto& text : grant.remote_urls) {
    // Every call checks the grants: each pattern is read once.
    auto it = patterns.find(text);
    if (it == patterns.end()) {
      auto parsed = RemotePattern::parse(text);
      it = patterns
               .emplace(text,
                        parsed ? std::optional<RemotePattern>(std::move(*parsed)) : std::nullopt)
               .first;
    }
    // Text that could not be parsed stays cached as nullopt and never matches.
    if (it->second && it->second->matches(*site.url)) return true;
  }
  return false;
}

bool any_matches(const std::map<std::string, std::vector<Grant>>& map, std::string_view command,
                 const CallSite& site, PatternCache& patterns) {
  auto it = map.find(std::string(command));
  if (it == map.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const Grant& g) { return grant_matches(g, site, patterns); });
}

}  // namespace

bool Authority::allows(std::string_view command, const CallSite& site) const {
  // Denials are checked before grants, so a matching refusal wins even when another grant allows
  // the same call.
  if (!app_has_manifest_ && !is_shell_command(command)) return true;
  std::lock_guard lock(mutex_);
  if (any_matches(grants_.denied, command, site, patterns_)) return false;
  return any_matches(grants_.allowed, command, site, patterns_);
}

bool Authority::window_has_grants(std::string_view window) const {
  std::lock_guard lock(mutex_);
  if (!app_has_manifest_) return true;
  for (const auto& [command, list] : grants_.allowed)
    for (const auto& g : list)
      if (std::find(g.windows.begin(), g.windows.end(), window) != g.windows.end()) return true;
  return false;
}

std::optional<std::vector<Origin>> Authority::bridge_origins(std::string_view window) const {
  std::lock_guard lock(mutex_);
  if (!app_has_manifest_) return std::nullopt;
  std::vector<Origin> out;
  auto add = [&](Origin origin) {
    for (const auto& o : out)
      if (o.same_as(origin)) return;
    out.push_back(std::move(origin));
  };
  for (const auto& [command, list] : grants_.allowed)
    for (const auto& g : list) {
      if (std::find(g.windows.begin(), g.windows.end(), window) == g.windows.end()) continue;
      if (g.local) add(Origin{false, "orvane", "localhost", std::nullopt});
      for (const auto& text : g.remote_urls)
        if (auto pattern = RemotePattern::parse(text)) add(pattern->origin());
    }
  return out;
}

}  // namespace orvane::shell
