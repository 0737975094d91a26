#include <cmath>

#include "base/percent_encode.h"

#include "base/http_url_text.h"
#include "shell/gtk/core.h"

namespace orvane::shell {

using gtk::Core;
using gtk::WindowRef;

struct WindowBuilder::Settings {
  std::shared_ptr<Core> core;
  std::string label;
  WindowUrl url;
  std::optional<std::string> title;
  std::optional<LogicalSize> inner_size;
  bool resizable = true;
  std::optional<LogicalPosition> position;
  bool focused = true;
  std::optional<std::string> user_agent;
  std::vector<std::string> init_scripts;
  bool credentials_from_url = false;
  WebViewEnvironment environment;
  gtk::ViewHooks hooks;
};

WindowBuilder::WindowBuilder(AppHandle app, std::string label, WindowUrl url)
    : settings_(std::make_unique<Settings>()) {
  settings_->core = gtk::shared_core_of(app);
  settings_->label = std::move(label);
  settings_->url = std::move(url);
}
WindowBuilder::~WindowBuilder() = default;
WindowBuilder::WindowBuilder(WindowBuilder&&) noexcept = default;
WindowBuilder& WindowBuilder::operator=(WindowBuilder&&) noexcept = default;

WindowBuilder& WindowBuilder::title(std::string title) {
  settings_->title = std::move(title);
  return *this;
}
WindowBuilder& WindowBuilder::inner_size(double width, double height) {
  settings_->inner_size = LogicalSize{width, height};
  return *this;
}
WindowBuilder& WindowBuilder::resizable(bool resizable) {
  settings_->resizable = resizable;
  return *this;
}
WindowBuilder& WindowBuilder::position(double x, double y) {
  settings_->position = LogicalPosition{x, y};
  return *this;
}
WindowBuilder& WindowBuilder::focused(bool focused) {
  settings_->focused = focused;
  return *this;
}
WindowBuilder& WindowBuilder::user_agent(std::string user_agent) {
  settings_->user_agent = std::move(user_agent);
  return *this;
}
WindowBuilder& WindowBuilder::init_script(std::string script) {
  settings_->init_scripts.push_back(std::move(script));
  return *this;
}
WindowBuilder& WindowBuilder::credentials_from_url() {
  settings_->credentials_from_url = true;
  return *this;
}
WindowBuilder& WindowBuilder::environment(WebViewEnvironment environment) {
  settings_->environment = std::move(environment);
  return *this;
}
WindowBuilder& WindowBuilder::on_navigation(NavigationHook hook) {
  settings_->hooks.navigation = std::move(hook);
  return *this;
}
WindowBuilder& WindowBuilder::on_new_window(NewWindowHook hook) {
  settings_->hooks.new_window = std::move(hook);
  return *this;
}
WindowBuilder& WindowBuilder::on_download(DownloadHook hook) {
  settings_->hooks.download = std::move(hook);
  return *this;
}
WindowBuilder& WindowBuilder::on_document_title(DocumentTitleHook hook) {
  settings_->hooks.title = std::move(hook);
  return *this;
}

namespace {

// Takes the user information out of `url` into credentials for its origin.
Result<std::optional<gtk::SiteCredentials>> take_credentials(Url& url) {
  if (url.username().empty() && url.password().empty()) return std::nullopt;
  auto bare = Url::parse(url_text_without_credentials(url));
  // The address is not repeated here: it holds the password.
  if (!bare || !bare->has_host())
    return fail("the window URL cannot be read without its user information");
  gtk::SiteCredentials credentials{url.origin(), percent_decode(url.username()),
                                   percent_decode(url.password())};
  url = std::move(*bare);
  return credentials;
}

Result<std::string> resolve_url(const WindowUrl& url) {
  if (url.kind == WindowUrl::Kind::App) {
    std::string_view path = url.value;
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    auto parsed = Url::parse("orvane://localhost/" + std::string(path));
    if (!parsed) return fail("invalid window URL " + url.value);
    return parsed->href();
  }
  auto parsed = Url::parse(url.value);
  if (!parsed) return fail("invalid window URL " + url.value);
  return parsed->href();
}

double scale_of(const WindowRef& ref) {
  return ref.window ? gtk_widget_get_scale_factor(ref.window) : 1;
}

std::shared_ptr<WindowRef> self(gpointer data) { return gtk::ref_of(data); }

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto ref = self(data);
  if (!ref->window) return FALSE;
  {
    WindowEvent event;
    event.kind = WindowEventKind::CloseRequested;
    event.label = ref->label;
    ref->core->window_event(ref, event);
  }
  return FALSE;  // the shell destroys the window
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* e, gpointer data) {
  auto ref = self(data);
  if (!ref->window) return FALSE;
  double scale = scale_of(*ref);
  PhysicalPosition position{static_cast<int32_t>(std::lround(e->x * scale)),
                            static_cast<int32_t>(std::lround(e->y * scale))};
  PhysicalSize size{static_cast<uint32_t>(std::lround(e->width * scale)),
                    static_cast<uint32_t>(std::lround(e->height * scale))};
  if (ref->last_position != position) {
    ref->last_position = position;
    WindowEvent event;
    event.kind = WindowEventKind::Moved;
    event.label = ref->label;
    event.position = position;
    ref->core->window_event(ref, event);
  }
  if (ref->last_size != size) {
    ref->last_size = size;
    WindowEvent event;
    event.kind = WindowEventKind::Resized;
    event.label = ref->label;
    event.size = size;
    ref->core->window_event(ref, event);
  }
  return FALSE;
}

gboolean on_focus(GtkWidget*, GdkEventFocus* e, gpointer data) {
  {
    auto ref = self(data);
    if (!ref->window) return FALSE;
    WindowEvent event;
    event.kind = WindowEventKind::Focused;
    event.label = ref->label;
    event.focused = e->in != 0;
    ref->core->window_event(ref, event);
  }
  return FALSE;
}

void on_scale(GObject*, GParamSpec*, gpointer data) {
  auto ref = self(data);
  if (!ref->window) return;
  double scale = scale_of(*ref);
  if (scale == ref->last_scale) return;
  ref->last_scale = scale;
  WindowEvent event;
  event.kind = WindowEventKind::ScaleFactorChanged;
  event.label = ref->label;
  event.scale_factor = scale;
  ref->core->window_event(ref, event);
}

void on_destroy(GtkWidget*, gpointer data) {
  auto ref = self(data);
  if (!ref->window) return;
  ref->window = nullptr;
  ref->view = nullptr;
  ref->content = nullptr;
  ref->core->window_destroyed(ref);
}

Result<Window> build_on_main(const WindowBuilder::Settings& s) {
  Core& core = *s.core;
  if (core.exiting()) return fail("the application is exiting");
  auto uri = resolve_url(s.url);
  if (!uri) return std::unexpected(uri.error());
  std::optional<gtk::SiteCredentials> credentials;
  if (s.credentials_from_url && s.url.kind == WindowUrl::Kind::External) {
    auto url = Url::parse(*uri);
    if (!url) return fail("the window URL cannot be read");
    auto taken = take_credentials(*url);
    if (!taken) return std::unexpected(taken.error());
    credentials = std::move(*taken);
    uri = url->href();
  }

  auto ref = std::make_shared<WindowRef>();
  ref->label = s.label;
  ref->core = s.core;
  ref->hooks = s.hooks;
  ref->init_scripts = s.init_scripts;
  ref->credentials = std::move(credentials);
  ref->environment = s.environment.valid() ? s.environment.ref() : core.environment();
  if (auto r = core.register_window(ref); !r) return std::unexpected(r.error());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  ref->window = window;
  gtk_window_set_title(GTK_WINDOW(window), s.title ? s.title->c_str() : "");
  if (s.inner_size)
    gtk_window_set_default_size(GTK_WINDOW(window),
                                static_cast<int>(std::lround(s.inner_size->width)),
                                static_cast<int>(std::lround(s.inner_size->height)));
  gtk_window_set_resizable(GTK_WINDOW(window), s.resizable);
  if (s.position)
    gtk_window_move(GTK_WINDOW(window), static_cast<int>(std::lround(s.position->x)),
                    static_cast<int>(std::lround(s.position->y)));
  if (!s.focused) gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);

  gtk::create_webview(ref, ref->environment->context, s.user_agent);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(ref->view));

  gtk::connect_ref(window, "delete-event", G_CALLBACK(on_delete), ref);
  gtk::connect_ref(window, "configure-event", G_CALLBACK(on_configure), ref);
  gtk::connect_ref(window, "focus-in-event", G_CALLBACK(on_focus), ref);
  gtk::connect_ref(window, "focus-out-event", G_CALLBACK(on_focus), ref);
  gtk::connect_ref(window, "notify::scale-factor", G_CALLBACK(on_scale), ref);
  gtk::connect_ref(window, "destroy", G_CALLBACK(on_destroy), ref);

  gtk_widget_show_all(window);
  if (s.focused) {
    gtk_widget_grab_focus(GTK_WIDGET(ref->view));
    gtk_window_present(GTK_WINDOW(window));
  }
  webkit_web_view_load_uri(ref->view, uri->c_str());
  return Window(ref);
}

Status gone() { return fail("the window has been destroyed"); }

}  // namespace

Result<Window> WindowBuilder::build() {
  Settings& s = *settings_;
  return gtk::call_on_main<Window>(*s.core, [&s] { return build_on_main(s); });
}

namespace gtk {

Status post_to_window(const std::shared_ptr<WindowRef>& ref, std::function<Status(WindowRef&)> op) {
  Core& core = *ref->core;
  if (core.on_main_thread()) {
    if (core.loop_ended()) return fail("the event loop has ended");
    if (!ref->window) return gone();
    return op(*ref);
  }
  return core.run_on_main_thread([ref, op = std::move(op)] {
    if (ref->window) (void)op(*ref);
  });
}

}  // namespace gtk

const std::string& Window::label() const { return ref_->label; }
AppHandle Window::app() const { return AppHandle(ref_->core); }

Status Window::show() const {
  return gtk::post_to_window(ref_, [](WindowRef& r) -> Status {
    gtk_widget_show_all(r.window);
    gtk_window_deiconify(GTK_WINDOW(r.window));
    return {};
  });
}

Status Window::close() const {
  return gtk::post_to_window(ref_, [](WindowRef& r) -> Status {
    gtk_window_close(GTK_WINDOW(r.window));
    return {};
  });
}

Status Window::maximize() const {
  return gtk::post_to_window(ref_, [](WindowRef& r) -> Status {
    gtk_window_maximize(GTK_WINDOW(r.window));
    return {};
  });
}

Status Window::set_position(PhysicalPosition position) const {
  return gtk::post_to_window(ref_, [position](WindowRef& r) -> Status {
    double scale = scale_of(r);
    gtk_window_move(GTK_WINDOW(r.window), static_cast<int>(std::lround(position.x / scale)),
                    static_cast<int>(std::lround(position.y / scale)));
    return {};
  });
}

Status Window::set_title(std::string title) const {
  return gtk::post_to_window(ref_, [title = std::move(title)](WindowRef& r) -> Status {
    gtk_window_set_title(GTK_WINDOW(r.window), title.c_str());
    return {};
  });
}

Status Window::set_fullscreen(bool fullscreen) const {
  return gtk::post_to_window(ref_, [fullscreen](WindowRef& r) -> Status {
    if (fullscreen)
      gtk_window_fullscreen(GTK_WINDOW(r.window));
    else
      gtk_window_unfullscreen(GTK_WINDOW(r.window));
    return {};
  });
}

Result<std::optional<Monitor>> Window::current_monitor() const {
  auto ref = ref_;
  return gtk::call_on_main<std::optional<Monitor>>(*ref->core,
                                                   [ref]() -> Result<std::optional<Monitor>> {
                                                     if (!ref->window)
                                                       return std::unexpected(gone().error());
                                                     return gtk::monitor_of(Window(ref));
                                                   });
}

Status Window::on_event(WindowEventListener listener) const {
  auto ref = ref_;
  return ref->core->run_on_main_thread([ref, listener = std::move(listener)] {
    if (ref->window) ref->listeners.push_back(listener);
  });
}

}  // namespace orvane::shell
