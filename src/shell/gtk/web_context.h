#pragma once
// The application's web context (web_context.cpp). Internal to src/shell/gtk.

#include <webkit2/webkit2.h>

#include <string>

namespace orvane::shell::gtk {

// Where website data and cookies live, which languages pages see.
WebKitWebContext* make_web_context(bool ephemeral, const std::string& identifier);

}  // namespace orvane::shell::gtk
