// The content rule list that keeps a web view's top frame on one origin: WebKit stops a
// top-level load of any other address before its request is sent (a redirect hop
// included), while sub-frames load as they like. A list is compiled once per origin into the
// rule store and shared by every view that needs it; until it is installed, the navigation
// hook's later checks are the only ones.

#include <map>
#include <string>
#include <vector>

#include "json/json_text.h"
#include "shell/gtk/core.h"

namespace orvane::shell::gtk {

namespace {

// Content-extension regexes know no alternation or counted repeats; every character that
// means something to them is escaped.
std::string regex_literal(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::string_view(".*+?()[]{}^$|\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

nlohmann::json rule(const std::string& filter, const char* action, bool case_sensitive = false) {
  nlohmann::json trigger = {{"url-filter", filter},
                            {"resource-type", nlohmann::json::array({"document"})},
                            {"load-context", nlohmann::json::array({"top-frame"})}};
  // WebKit matches without regard to case unless told; a path is case-sensitive.
  if (case_sensitive) trigger["url-filter-is-case-sensitive"] = true;
  return {{"trigger", trigger}, {"action", {{"type", action}}}};
}

std::string rule_identifier(const std::string& rules) {
  Text digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, rules.c_str(), -1));
  return "top-frame-" + std::string(digest.get()).substr(0, 32);
}

}  // namespace

std::optional<std::string> top_frame_rule_list(const Url& allowed, bool page_only) {
  const Origin origin = allowed.origin();
  if (origin.opaque || (origin.scheme != "http" && origin.scheme != "https")) return std::nullopt;
  // WebKit writes the address as the URL Standard does: lower-case host, no default port,
  // and a path that starts with "/" right after the port (so ":5199" never matches ":51990").
  // A user name and password may stand before the host; neither holds "/" or "@".
  const std::string authority =
      regex_literal(origin.host + (origin.port ? ":" + std::to_string(*origin.port) : "")) + "/";
  const std::string scheme = regex_literal(origin.scheme);
  if (page_only) {
    // The path exactly, then a fragment or nothing: a query, a longer path or another path
    // is stopped.
    const std::string page = authority + regex_literal(allowed.pathname().substr(1)) + "(#.*)?$";
    return json_text(nlohmann::json::array({
        rule(".*", "block"),
        rule("^" + scheme + "://([^/@]*@)?" + page, "ignore-previous-rules", true),
    }));
  }
  return json_text(nlohmann::json::array({
      rule(".*", "block"),
      rule("^" + scheme + "://([^/@]*@)?" + authority, "ignore-previous-rules"),
      // A blob: page has the origin written inside it, which holds no user information.
      rule("^blob:" + scheme + "://" + authority, "ignore-previous-rules"),
  }));
}

struct TopFrameRules {
  struct Entry {
    ContentFilter filter;  // none while it is being compiled
    std::vector<std::weak_ptr<WindowRecord>> waiting;
  };
  Object<WebKitUserContentFilterStore> store;
  std::map<std::string, Entry> lists;
};

namespace {

struct Pending {
  std::shared_ptr<TopFrameRules> rules;
  std::string identifier;
  std::string source;
};

void install(WindowRecord& ref, WebKitUserContentFilter* filter) {
  if (!ref.view || !ref.content || ref.top_frame_rules_installed) return;
  webkit_user_content_manager_add_filter(ref.content, filter);
  ref.top_frame_rules_installed = true;
}

void ready(Pending* pending, WebKitUserContentFilter* filter) {
  auto& entry = pending->rules->lists[pending->identifier];
  if (filter) {
    entry.filter.reset(filter);
    for (const auto& weak : entry.waiting)
      if (const auto ref = weak.lock()) install(*ref, filter);
    entry.waiting.clear();
  } else {
    // Not compiled: the views keep the hook's later checks, and the next view tries again.
    pending->rules->lists.erase(pending->identifier);
  }
  delete pending;
}

void on_saved(GObject* store, GAsyncResult* result, gpointer data) {
  ready(static_cast<Pending*>(data),
        webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store),
                                                     result, nullptr));
}

// A list compiled by an earlier run is taken as it is; otherwise it is compiled now.
void on_loaded(GObject* store, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr);
  if (filter) {
    ready(pending, filter);
    return;
  }
  Bytes source(g_bytes_new(pending->source.data(), pending->source.size()));
  webkit_user_content_filter_store_save(WEBKIT_USER_CONTENT_FILTER_STORE(store),
                                        pending->identifier.c_str(), source.get(), nullptr,
                                        on_saved, pending);
}

// The store is in the cache folder also for an ephemeral context: a compiled list is no
// website data, only what an origin's rules compile to.
std::shared_ptr<TopFrameRules> make_rules(const std::string& identifier) {
  auto rules = std::make_shared<TopFrameRules>();
  const std::string id = identifier.empty() ? std::string("orvane-shell") : identifier;
  Text folder(g_build_filename(g_get_user_cache_dir(), id.c_str(), "top-frame-rules", nullptr));
  (void)g_mkdir_with_parents(folder.get(), 0700);
  rules->store.reset(webkit_user_content_filter_store_new(folder.get()));
  return rules;
}

}  // namespace

void restrict_top_frame(const Record& ref) {
  if (!ref->top_frame_origin) return;
  const auto source = top_frame_rule_list(*ref->top_frame_origin, ref->top_frame_page_only);
  if (!source) return;
  Core& core = ref->backend();
  auto& rules = core.top_frame_rules();
  if (!rules) rules = make_rules(core.context().identity.identifier);
  if (!rules->store) return;

  const std::string identifier = rule_identifier(*source);
  auto found = rules->lists.find(identifier);
  if (found != rules->lists.end()) {
    if (found->second.filter)
      install(*ref, found->second.filter.get());
    else
      found->second.waiting.push_back(ref);
    return;
  }
  rules->lists[identifier].waiting.push_back(ref);
  webkit_user_content_filter_store_load(rules->store.get(), identifier.c_str(), nullptr, on_loaded,
                                        new Pending{rules, identifier, *source});
}

}  // namespace orvane::shell::gtk
