// The content rule list that keeps a web view's top frame on one origin: WebKit stops a
// top-level load of any other address before its request is sent (a redirect hop
// included), while sub-frames load as they like. A list is compiled once per origin into the
// rule store and shared by every view that needs it; until it is installed, the navigation
// hook's later checks are the only ones.
//
// The store is in the cache folder. When the cache folder cannot hold a list, the lists are
// compiled into a folder of this run's own instead. A list that stops a page of its own
// origin is wrong (a file of another origin's list under this one's name): it is dropped and
// compiled anew, once a run.

#include <glib/gstdio.h>

#include <cerrno>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "json/json_text.h"
#include "shell/gtk/backend_window.h"
#include "shell/gtk/core.h"
#include "shell/gtk/handles.h"
#include "shell/gtk/navigation.h"
#include "shell/gtk/top_frame_rules.h"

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
    std::string origin;  // for the log
    std::string source;
    ContentFilter filter;       // none while it is being compiled
    std::vector<WeakBackendWindow> waiting;  // to install it in once it is compiled
    std::vector<WeakBackendWindow> holding;  // it is installed in these
    // Pages it stopped, loaded again once it is compiled anew (or cannot be).
    std::vector<std::pair<WeakBackendWindow, std::string>> reloads;
    bool renewed = false;     // compiled anew this run, after it stopped a page of its origin
    bool distrusted = false;  // the new one did too: its views judge at the answer this run
  };
  Object<WebKitUserContentFilterStore> store;
  std::string folder;           // the store's
  std::string folder_failure;   // why the cache folder could not be made, if it could not
  bool private_folder = false;  // made for this run, removed at its end
  std::map<std::string, Entry> lists;
  LogSink log;

  void note(const std::string& line) const {
    if (log) log(line);
  }
};

namespace {

using Rules = std::shared_ptr<TopFrameRules>;

struct Pending {
  Rules rules;
  std::string identifier;
  // Why the cache folder did not take the list, once it is compiled elsewhere.
  std::string cache_failure;
};

void reload_stopped_pages(TopFrameRules::Entry& entry) {
  for (const auto& [view, uri] : entry.reloads) load_later(view, uri);
  entry.reloads.clear();
}

void install(const BackendWindowPtr& ref, TopFrameRules::Entry& entry) {
  if (!ref->view || !ref->content || ref->top_frame_rules_installed) return;
  webkit_user_content_manager_add_filter(ref->content, entry.filter.get());
  ref->top_frame_rules_installed = true;
  entry.holding.push_back(ref);
}

// Takes the list out of every view that holds it; answers those views.
std::vector<WeakBackendWindow> uninstall(TopFrameRules::Entry& entry,
                                           const std::string& identifier) {
  std::vector<WeakBackendWindow> taken;
  for (const auto& weak : entry.holding) {
    const auto ref = weak.lock();
    if (!ref || !ref->top_frame_rules_installed) continue;
    if (ref->content)
      webkit_user_content_manager_remove_filter_by_id(ref->content, identifier.c_str());
    ref->top_frame_rules_installed = false;
    taken.push_back(ref);
  }
  entry.holding.clear();
  entry.filter.reset();
  return taken;
}

void ready(Pending* pending, WebKitUserContentFilter* filter) {
  auto& entry = pending->rules->lists[pending->identifier];
  entry.filter.reset(filter);
  for (const auto& weak : entry.waiting)
    if (const auto ref = weak.lock()) install(ref, entry);
  entry.waiting.clear();
  if (!pending->cache_failure.empty())
    pending->rules->note(pending->cache_failure + "; compiled for this run in " +
                         pending->rules->folder);
  reload_stopped_pages(entry);
  delete pending;
}

// Not compiled: the views keep the hook's later checks, and the next view tries again.
void give_up(Pending* pending, const std::string& failure) {
  auto& rules = *pending->rules;
  auto& entry = rules.lists[pending->identifier];
  rules.note(failure + "; top-level loads are judged at their answer");
  reload_stopped_pages(entry);
  rules.lists.erase(pending->identifier);
  delete pending;
}

void on_saved(GObject* store, GAsyncResult* result, gpointer data);

void compile(Pending* pending) {
  const auto& entry = pending->rules->lists[pending->identifier];
  Bytes source(g_bytes_new(entry.source.data(), entry.source.size()));
  webkit_user_content_filter_store_save(pending->rules->store.get(), pending->identifier.c_str(),
                                        source.get(), nullptr, on_saved, pending);
}

// A folder of this run's own (0700, in the temporary folder) takes the lists from now on.
Status use_private_folder(TopFrameRules& rules) {
  GError* error = nullptr;
  Text folder(g_dir_make_tmp("orvane-rules-XXXXXX", &error));
  Error held(error);
  if (!folder) return fail(held ? held->message : "no folder was made");
  rules.store.reset(webkit_user_content_filter_store_new(folder.get()));
  rules.folder = folder.get();
  rules.private_folder = true;
  return {};
}

void on_saved(GObject* store, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GError* error = nullptr;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  Error held(error);
  if (filter) {
    ready(pending, filter);
    return;
  }
  std::string why = held ? held->message : "no reason given";
  auto& rules = *pending->rules;
  if (WEBKIT_USER_CONTENT_FILTER_STORE(store) != rules.store.get()) {
    // Another list has moved the store meanwhile.
    compile(pending);
    return;
  }
  if (rules.private_folder) {
    give_up(pending, pending->cache_failure.empty()
                         ? "top-frame rule list for " + rules.lists[pending->identifier].origin +
                               " cannot be compiled in " + rules.folder + ": " + why
                         : pending->cache_failure + "; nor in " + rules.folder + ": " + why);
    return;
  }
  // WebKit's own reason names no cause; a folder that could not be made does.
  pending->cache_failure = "top-frame rule list cannot be kept in " + rules.folder + ": " +
                           (rules.folder_failure.empty() ? why : rules.folder_failure);
  if (const Status made = use_private_folder(rules); !made) {
    give_up(pending,
            pending->cache_failure + "; no folder of this run's own: " + made.error().message);
    return;
  }
  compile(pending);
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
  compile(pending);
}

// The wrong list leaves the store before the new one is compiled: a list that cannot be
// compiled anew is then not taken again by the next run.
void on_removed(GObject* store, GAsyncResult* result, gpointer data) {
  (void)webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store),
                                                       result, nullptr);
  compile(static_cast<Pending*>(data));
}

// The store is in the cache folder also for an ephemeral context: a compiled list is no
// website data, only what an origin's rules compile to.
Rules make_rules(const Core& core) {
  auto rules = std::make_shared<TopFrameRules>();
  const std::string& identifier = core.context().identity.identifier;
  const std::string id = identifier.empty() ? std::string("orvane-shell") : identifier;
  Text folder(g_build_filename(g_get_user_cache_dir(), id.c_str(), "top-frame-rules", nullptr));
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) rules->folder_failure = g_strerror(errno);
  rules->store.reset(webkit_user_content_filter_store_new(folder.get()));
  rules->folder = folder.get();
  rules->log = core.log_sink();
  return rules;
}

// The list the window is kept by; none for a window kept nowhere.
std::optional<std::string> rule_list_of(const BackendWindow& window) {
  if (!window.top_frame_origin) return std::nullopt;
  return top_frame_rule_list(*window.top_frame_origin, window.top_frame_page_only);
}

}  // namespace

void restrict_top_frame(const BackendWindowPtr& ref) {
  const auto source = rule_list_of(*ref);
  if (!source) return;
  Core& core = ref->backend();
  auto& rules = core.top_frame_rules();
  if (!rules) rules = make_rules(core);
  if (!rules->store) return;

  const std::string identifier = rule_identifier(*source);
  auto found = rules->lists.find(identifier);
  if (found != rules->lists.end()) {
    auto& entry = found->second;
    if (entry.distrusted) return;
    if (entry.filter)
      install(ref, entry);
    else
      entry.waiting.push_back(ref);
    return;
  }
  auto& entry = rules->lists[identifier];
  entry.origin = ref->top_frame_origin->origin().serialize();
  entry.source = *source;
  entry.waiting.push_back(ref);
  webkit_user_content_filter_store_load(rules->store.get(), identifier.c_str(), nullptr, on_loaded,
                                        new Pending{rules, identifier, {}});
}

void renew_top_frame_rules(const BackendWindowPtr& ref, const std::string& uri) {
  const Rules& rules = ref->backend().top_frame_rules();
  const auto source = rule_list_of(*ref);
  if (!rules || !source) {
    load_later(ref, uri);
    return;
  }
  const std::string identifier = rule_identifier(*source);
  const auto found = rules->lists.find(identifier);
  if (found == rules->lists.end() || found->second.distrusted) {
    // A list that is no longer there, or no longer trusted, stopped it on its way out.
    load_later(ref, uri);
    return;
  }
  auto& entry = found->second;
  if (!entry.filter) {
    // Stopped by the list on its way out: the page loads with the one on its way in.
    entry.reloads.emplace_back(ref, uri);
    return;
  }
  if (entry.renewed) {
    rules->note("top-frame rule list for " + entry.origin +
                " stopped a page of that origin again; top-level loads are judged at their answer "
                "for this run");
    entry.distrusted = true;
    (void)uninstall(entry, identifier);
    load_later(ref, uri);
    return;
  }
  rules->note("top-frame rule list for " + entry.origin +
              " stopped a page of that origin; compiling it anew");
  entry.renewed = true;
  entry.waiting = uninstall(entry, identifier);
  entry.reloads.emplace_back(ref, uri);
  webkit_user_content_filter_store_remove(rules->store.get(), identifier.c_str(), nullptr,
                                          on_removed, new Pending{rules, identifier, {}});
}

void remove_private_rule_folder(const std::shared_ptr<TopFrameRules>& rules) {
  if (!rules || !rules->private_folder) return;
  if (GDir* dir = g_dir_open(rules->folder.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) {
      Text path(g_build_filename(rules->folder.c_str(), name, nullptr));
      (void)g_remove(path.get());
    }
    g_dir_close(dir);
  }
  (void)g_rmdir(rules->folder.c_str());
  rules->private_folder = false;
}

}  // namespace orvane::shell::gtk
