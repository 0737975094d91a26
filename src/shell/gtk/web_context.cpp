#include <string>
#include <vector>

#include "shell/gtk/handles.h"
#include "shell/gtk/memory_limits.h"
#include "shell/gtk/web_context.h"
#include "shell/languages.h"

namespace orvane::shell::gtk {

namespace {

// The cookie store in the website data folder; WebKit keeps cookies in memory otherwise.
constexpr const char* kCookieStore = "cookies.sqlite";

LocaleEnvironment locale_environment() {
  auto read = [](const char* name) {
    const char* value = g_getenv(name);
    return std::string(value ? value : "");
  };
  return {read("LANGUAGE"), read("LC_ALL"), read("LC_MESSAGES"), read("LANG")};
}

// Narrows the mode of a folder or file of ours that an earlier start, or the user, left
// wider; a symbolic link in its place is not followed.
void narrow_mode(GFile* file, GFileType type, guint32 mode) {
  Object<GFileInfo> info(
      g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_UNIX_MODE,
                        G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
  if (!info || g_file_info_get_file_type(info.get()) != type) return;
  if ((g_file_info_get_attribute_uint32(info.get(), G_FILE_ATTRIBUTE_UNIX_MODE) & 07777) == mode) {
    return;
  }
  (void)g_file_set_attribute_uint32(file, G_FILE_ATTRIBUTE_UNIX_MODE, mode,
                                    G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
}

// The website data folder 0700 and the cookie store 0600 in it before WebKit opens them:
// WebKit makes the folder 0755 and SQLite the store as the umask allows. A step that fails
// is left to WebKit; the program starts all the same.
std::string private_cookie_store(const char* data_folder) {
  (void)g_mkdir_with_parents(data_folder, 0700);
  Object<GFile> folder(g_file_new_for_path(data_folder));
  narrow_mode(folder.get(), G_FILE_TYPE_DIRECTORY, 0700);

  Text path(g_build_filename(data_folder, kCookieStore, nullptr));
  Object<GFile> store(g_file_new_for_path(path.get()));
  Object<GFileOutputStream> created(
      g_file_create(store.get(), G_FILE_CREATE_PRIVATE, nullptr, nullptr));
  if (created) {
    (void)g_output_stream_close(G_OUTPUT_STREAM(created.get()), nullptr, nullptr);
  } else {
    narrow_mode(store.get(), G_FILE_TYPE_REGULAR, 0600);
  }
  return path.get();
}

}  // namespace

WebKitWebContext* make_web_context(bool ephemeral, const std::string& identifier) {
  limit_network_process_memory();
  const MemoryPressureSettings memory = web_process_memory_limit();
  WebKitWebContext* context = nullptr;
  if (ephemeral) {
    Object<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new_ephemeral());
    context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                              manager.get(), "memory-pressure-settings",
                                              memory.get(), nullptr));
  } else {
    const std::string id = identifier.empty() ? std::string("orvane-shell") : identifier;
    Text data(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
    Text cache(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
    const std::string cookies = private_cookie_store(data.get());
    Object<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr));
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                              manager.get(), "memory-pressure-settings",
                                              memory.get(), nullptr));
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
