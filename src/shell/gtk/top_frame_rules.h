#pragma once
// The content rule lists that keep a window's top frame to its origin (top_frame_rules.cpp).
// Internal to src/shell/gtk.

#include <memory>
#include <optional>
#include <string>

#include "base/url.h"
#include "shell/gtk/backend_window.h"

namespace orvane::shell::gtk {

struct TopFrameRules;

// The rule list that lets the top frame load only `allowed`'s origin, in WebKit's
// content-extension form; none for an origin it cannot name.
// With `page_only`, only `allowed`'s path without a query.
std::optional<std::string> top_frame_rule_list(const Url& allowed, bool page_only = false);
// Installs that list in the view of a window with a top-frame origin, at once when it is
// compiled, else once it is; compiling runs beside the loop. Where the cache folder cannot
// hold the lists, they are compiled into a folder of this run's own, with a line to the log.
void restrict_top_frame(const BackendWindowPtr& ref);
// The list installed in the window's view stopped `uri`, a page of the window's own origin,
// so it is the wrong one: it is dropped, compiled anew and the page loaded again, with a line
// to the log. A new list that does the same is dropped for the rest of the run.
void renew_top_frame_rules(const BackendWindowPtr& ref, const std::string& uri);
// Removes the folder of this run's own lists, if there is one (the end of the run).
void remove_private_rule_folder(const std::shared_ptr<TopFrameRules>& rules);

}  // namespace orvane::shell::gtk
