#include <glib-unix.h>
#include <signal.h>

#include <initializer_list>
#include <utility>

#include "shell/detail/main_thread.h"
#include "shell/gtk/backend_window.h"
#include "shell/gtk/core.h"
#include "shell/gtk/download.h"
#include "shell/gtk/handles.h"
#include "shell/gtk/log.h"
#include "shell/gtk/monitors.h"
#include "shell/gtk/network_process_watch.h"
#include "shell/gtk/scheme.h"
#include "shell/gtk/top_frame_rules.h"
#include "shell/gtk/web_context.h"

namespace orvane::shell {

Result<App> AppBuilder::build(AppContext context) {
  auto core = std::make_shared<gtk::Core>(std::move(context), take_settings());
  if (auto s = core->init(); !s) return std::unexpected(s.error());
  return detail::set_up_app(std::move(core));
}

namespace gtk {

namespace {

// A stop of the session or the service (SIGTERM, SIGHUP) and ^C (SIGINT) take the ordinary
// way out, through the exit event, with the exit code of every other way out: 0.
gboolean on_exit_signal(gpointer core) {
  (void)static_cast<Core*>(core)->request_exit(0, false);
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::shared_ptr<Core> shared_core_of(const AppHandle& app) {
  return std::static_pointer_cast<Core>(app.core());
}

Core::Core(AppContext context, detail::AppSettings settings)
    : CoreBase(std::move(context), std::move(settings)) {}

Core::~Core() {
  if (network_watch_) g_source_remove(network_watch_);
}

Status Core::init() {
  silence_library_logs();
  // The views' setting alone still has WebKit load and set up EGL and GLX in this process
  // before its first web process starts, which drawing without the compositor never uses.
  // WebKit reads this once, before its first view, and its web processes inherit it.
  if (!compositing()) g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
  // The hot key and window placement speak X11, whatever the session offers.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the X11 display");
  loop_.reset(g_main_loop_new(nullptr, FALSE));

  // This process runs no script: it only reads the values pages send it, which needs no
  // JIT and none of the memory JavaScriptCore sets up for one. Web processes keep theirs.
  // JavaScriptCore takes options only before its first use, so only the first core sets it.
  static const bool without_jit = jsc_options_set_boolean(JSC_OPTIONS_USE_JIT, FALSE);
  (void)without_jit;
  web_context_ = make_web_context(ephemeral(), context().identity.identifier);
  environment_ = std::make_shared<detail::EnvironmentRef>(detail::EnvironmentRef{web_context_});
  register_page_scheme(web_context_, this);
  connect_downloads(web_context_, this);
  network_watch_ = watch_network_process(this);

  const WindowIcon& icon = context().icon;
  if (icon.width > 0 && icon.height > 0 &&
      icon.rgba.size() >= static_cast<std::size_t>(icon.width) * icon.height * 4) {
    Bytes bytes(g_bytes_new(icon.rgba.data(), static_cast<gsize>(icon.width) * icon.height * 4));
    Object<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                       icon.width, icon.height, icon.width * 4));
    gtk_window_set_default_icon(pixbuf.get());
  }
  return {};
}

void Core::watch_exit_signals() {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_exit_signal, this);
}

void Core::run_loop() { g_main_loop_run(loop_.get()); }

void Core::quit_loop() { g_main_loop_quit(loop_.get()); }

bool Core::post_to_main(std::function<void()> task) { return queue_.post(std::move(task)); }

void Core::close_main_queue() { queue_.close(); }

void Core::turn_loop() { (void)g_main_context_iteration(nullptr, TRUE); }

void Core::wake_loop() { g_main_context_wakeup(nullptr); }

// Whatever the facilities asked of the X server reaches it before the process goes; the
// rule lists of this run alone go with it (a restart compiles its own).
void Core::cleanup_platform() {
  (void)take_spare_view(web_context_);
  remove_private_rule_folder(top_frame_rules_);
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
}

Result<std::vector<Monitor>> Core::monitors() {
  return detail::call_on_main<std::vector<Monitor>>(*this, [this] {
    return monitor_source().all ? monitor_source().all() : platform_monitors();
  });
}

Result<std::optional<Monitor>> Core::monitor_of(const Window& window) {
  if (monitor_source().of_window) return monitor_source().of_window(window);
  return platform_monitor_of(window);
}

BackendWindowPtr Core::find_by_view(WebKitWebView* view) {
  for (const Window& w : windows()) {
    BackendWindowPtr ref = backend_window_of(w);
    if (ref->view == view) return ref;
  }
  return nullptr;
}

}  // namespace gtk
}  // namespace orvane::shell
