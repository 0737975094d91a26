#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <utility>

#include "platform/own_process.h"
#include "shell/channel.h"
#include "shell/gtk/core.h"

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
    : context_(std::move(context)),
      settings_(std::move(settings)),
      authority_(context_.acl),
      main_thread_(std::this_thread::get_id()) {}

Core::~Core() = default;

Status Core::init() {
  silence_library_logs();
  args_ = own_arguments().value_or(std::vector<std::string>());
  // The hot key and window placement speak X11, whatever the session offers.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the X11 display");
  loop_.reset(g_main_loop_new(nullptr, FALSE));

  if (settings_.ephemeral) {
    web_context_ = webkit_web_context_new_ephemeral();
  } else {
    const std::string id = context_.identity.identifier.empty() ? std::string("orvane-shell")
                                                                : context_.identity.identifier;
    Text data(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
    Text cache(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
    Object<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr));
    web_context_ = webkit_web_context_new_with_website_data_manager(manager.get());
  }
  environment_ = std::make_shared<detail::EnvironmentRef>(detail::EnvironmentRef{web_context_});
  register_page_scheme(web_context_, this);
  connect_downloads(web_context_, this);

  const WindowIcon& icon = context_.icon;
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

Status Core::run_on_main_thread(std::function<void()> task) {
  if (on_main_thread()) {
    if (queue_.closed()) return fail("the event loop has ended");
    task();
    return {};
  }
  if (!queue_.post(std::move(task))) return fail("the event loop has ended");
  return {};
}

bool Core::request_exit(int code, bool restart) {
  auto self = shared_from_this();
  auto posted =
      run_on_main_thread([self, code, restart] { self->handle_exit_request(code, restart); });
  return posted.has_value();
}

void Core::handle_exit_request(std::optional<int> code, bool restart) {
  if (exiting_) return;
  exiting_ = true;
  exit_code_ = code.value_or(0);
  restart_ = restart;
  RunEvent event;
  event.kind = RunEventKind::ExitRequested;
  event.exit_code = code;
  event.restart = restart;
  // Nested loops (blocking dialogs) end first, or the main loop could not return.
  for (const auto& f : settings_.facilities) f->exit_requested();
  g_main_loop_quit(loop_.get());
  emit(event);
}

void Core::emit(const RunEvent& event) {
  if (callback_) callback_(AppHandle(shared_from_this()), event);
}

Status Core::start(RunEventCallback callback) {
  if (started_) return {};
  started_ = true;
  callback_ = std::move(callback);
  context_.pages.prepare();
  if (settings_.setup) {
    if (auto s = settings_.setup(AppHandle(shared_from_this())); !s) return s;
  }
  emit(RunEvent{RunEventKind::Ready, std::nullopt, std::nullopt, false});
  return {};
}

int Core::run_until_exit() {
  if (!started_) {
    if (auto s = start({}); !s) return 1;
  }
  if (!exiting_) g_main_loop_run(loop_.get());
  queue_.close();
  RunEvent event;
  event.kind = RunEventKind::Exit;
  event.exit_code = exit_code_;
  event.restart = restart_;
  emit(event);
  return exit_code_;
}

void Core::cleanup_on_main() {
  const auto& facilities = settings_.facilities;
  for (auto it = facilities.rbegin(); it != facilities.rend(); ++it) (*it)->cleanup();
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
}

void Core::cleanup() {
  std::call_once(cleanup_once_, [this] {
    if (on_main_thread()) {
      cleanup_on_main();
      return;
    }
    // The clean-up touches the display, which belongs to the main thread. When the loop is
    // gone, the system releases what is left as the process ends.
    auto self = shared_from_this();
    (void)detail::call_on_main_status(*this, [self]() -> Status {
      self->cleanup_on_main();
      return {};
    });
  });
}

void Core::finish() {
  if (restart_) Core::restart_now();
  Core::exit_now(exit_code_);
}

void Core::exit_now(int code) {
  cleanup();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

void Core::restart_now() {
  cleanup();
  std::fflush(stdout);
  std::fflush(stderr);
  exec_self(args_);
}

std::optional<Window> Core::window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return Window(it->second);
}

std::vector<Window> Core::windows() {
  std::lock_guard lock(windows_mutex_);
  std::vector<Window> out;
  for (const auto& [label, ref] : windows_) out.emplace_back(ref);
  return out;
}

Result<std::vector<Monitor>> Core::monitors() {
  return detail::call_on_main<std::vector<Monitor>>(*this, [] { return platform_monitors(); });
}

Result<std::optional<Monitor>> Core::monitor_of(const Window& window) {
  return platform_monitor_of(window);
}

Status Core::add_capability(const Capability& capability) {
  if (auto s = authority_.add_capability(capability); !s) return s;
  // The pages the new grants name get the bridge from their next document on, also in
  // windows that held no grant before.
  auto self = shared_from_this();
  (void)run_on_main_thread([self] {
    for (const Window& w : self->windows()) {
      const auto& ref = w.ref();
      if (ref->alive() && self->authority_.window_has_grants(ref->label))
        detail::install_bridge_script(ref);
    }
  });
  return {};
}

Status Core::register_window(const Record& ref) {
  std::lock_guard lock(windows_mutex_);
  if (windows_.contains(ref->label))
    return fail("a window labelled \"" + ref->label + "\" already exists");
  windows_.emplace(ref->label, ref);
  return {};
}

Record Core::find_by_view(WebKitWebView* view) {
  std::lock_guard lock(windows_mutex_);
  for (const auto& [label, ref] : windows_)
    if (ref->view == view) return ref;
  return nullptr;
}

void Core::window_event(const Record& ref, const WindowEvent& event) {
  // A listener may add listeners; walk a copy.
  auto listeners = ref->listeners;
  for (const auto& listener : listeners) listener(event);
  RunEvent run_event;
  run_event.kind = RunEventKind::WindowEvent;
  run_event.window_event = event;
  emit(run_event);
}

void Core::window_destroyed(const Record& ref) {
  bool none_left;
  {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(ref->label);
    if (it != windows_.end() && it->second == ref) windows_.erase(it);
    none_left = windows_.empty();
  }
  WindowEvent event;
  event.kind = WindowEventKind::Destroyed;
  event.label = ref->label;
  window_event(ref, event);
  ref->listeners.clear();
  ref->hooks = {};
  if (none_left && !queue_.closed()) handle_exit_request(std::nullopt, false);
}

}  // namespace gtk
}  // namespace orvane::shell
