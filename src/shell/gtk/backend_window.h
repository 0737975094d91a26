#pragma once
// A window of the GTK back end. Internal to src/shell/gtk.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/url.h"
#include "shell/detail/window_ref.h"

namespace orvane::shell::gtk {

class Core;

// The watch of whether a window's web process answers (responsiveness.cpp): at most one probe
// on its way at a time, aged by the ticks of the window's own timer.
struct ResponsivenessWatch {
  guint timer = 0;           // none once the view is destroyed
  uint64_t probe = 0;        // the probe sent last; answers to earlier ones are stale
  bool outstanding = false;  // that probe has not been answered yet
  int age = 0;               // ticks since it was sent
  // The watch ended the web process for not answering: its end is reported so, once.
  bool ending = false;
};

// What a window's navigation guard remembers of the main frame's current load (navigation.cpp).
struct NavigationLoad {
  bool judged = false;  // the hook has answered for it
  bool failed = false;
  std::string left;             // the committed address when it started
  std::string redirect_target;  // the target of its latest redirect
  // A dropped page was left for the last one; a failing return is not retried.
  bool returning = false;
};

// A window of this back end: the shell's record of it (detail::WindowRef) with the GTK window
// and web view that carry it out. `backend()` is defined beside the core (core.h).
struct BackendWindow final : detail::WindowRef, std::enable_shared_from_this<BackendWindow> {
  GtkWidget* window = nullptr;  // null once destroyed
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool provisional = false;  // the main frame's load has not committed yet
  // The only origin the top frame loads; WebKit stops the others before they are sent once
  // the rule list is installed.
  std::optional<Url> top_frame_origin;
  bool top_frame_page_only = false;  // and only its path, without a query
  bool top_frame_rules_installed = false;
  ResponsivenessWatch responsiveness;
  NavigationLoad navigation_load;

  Core& backend() const;

  bool alive() const override { return window != nullptr; }
  void show() override;
  void close() override;
  void maximize() override;
  void move(PhysicalPosition position) override;
  void set_title(const std::string& title) override;
  void set_fullscreen(bool fullscreen) override;
  void evaluate(const std::string& script) override;
  void load(const std::string& uri) override;
  std::unique_ptr<detail::UserScript> add_user_script(
      const std::string& source, const std::vector<std::string>* hosts) override;
  void remove_user_script(const detail::UserScript& script) override;
  void register_message_handler(const char* name) override;
  std::string message_poster(const char* name) const override;
};

using BackendWindowPtr = std::shared_ptr<BackendWindow>;
using WeakBackendWindow = std::weak_ptr<BackendWindow>;

// The back end's window behind a window of the shell.
BackendWindowPtr backend_window_of(const Window& window);

}  // namespace orvane::shell::gtk
