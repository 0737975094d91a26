#include <string>
#include <vector>

#include "shell/gtk/core.h"
#include "shell/languages.h"

namespace orvane::shell::gtk {

namespace {

LocaleEnvironment locale_environment() {
  auto read = [](const char* name) {
    const char* value = g_getenv(name);
    return std::string(value ? value : "");
  };
  return {read("LANGUAGE"), read("LC_ALL"), read("LC_MESSAGES"), read("LANG")};
}

}  // namespace

WebKitWebContext* make_web_context(bool ephemeral, const std::string& identifier) {
  WebKitWebContext* context = nullptr;
  if (ephemeral) {
    context = webkit_web_context_new_ephemeral();
  } else {
    const std::string id = identifier.empty() ? std::string("orvane-shell") : identifier;
    Text data(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
    Text cache(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
    Object<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr));
    context = webkit_web_context_new_with_website_data_manager(manager.get());
  }

  // Left alone, WebKit passes a C locale on as the language "C", which Intl refuses.
  const std::vector<std::string> languages = preferred_languages(locale_environment());
  std::vector<const char*> list;
  for (const std::string& tag : languages) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
  return context;
}

}  // namespace orvane::shell::gtk
