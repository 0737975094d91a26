// GTK windows: making one from the builder's settings, their events, and their operations.

#include <cmath>

#include "shell/gtk/backend_window.h"
#include "shell/gtk/core.h"
#include "shell/gtk/signal.h"
#include "shell/gtk/spare_view.h"
#include "shell/gtk/webview.h"

namespace orvane::shell::gtk {

namespace {

// GTK gives an integer scale per monitor; once on_destroy has cleared the widget this answers 1,
// so the conversions below still have a factor to work with.
double scale_of(const BackendWindow& ref) {
  return ref.window ? gtk_widget_get_scale_factor(ref.window) : 1;
}

GtkWindow* gtk_window_of(const BackendWindow& ref) { return GTK_WINDOW(ref.window); }

// Tells the window's listeners of one change; `fill` sets the field the kind carries.
template <typename Fill>
void announce(const BackendWindowPtr& ref, WindowEventKind kind, Fill fill) {
  // Every event carries the window's label; `fill` then sets the one field its kind uses before
  // the back end passes it on.
  WindowEvent event;
  event.kind = kind;
  event.label = ref->label;
  fill(event);
  ref->backend().window_event(ref, event);
}

gboolean on_delete(const BackendWindowPtr& ref, GtkWidget*, GdkEvent*) {
  // on_destroy clears `window` first, so this guard skips records that are already torn down.
  // Returning FALSE lets GTK go on to destroy the window after listeners have heard
  // CloseRequested.
  if (!ref->window) return FALSE;
  announce(ref, WindowEventKind::CloseRequested, [](WindowEvent&) {});
  return FALSE;  // the shell destroys the window
}

gboolean on_configure(const BackendWindowPtr& ref, GtkWidget*, GdkEventConfigure* e) {
  if (!ref->window) return FALSE;
  // GTK reports logical coordinates, so they are scaled to physical pixels and rounded. For
  // example, a width of 800 at scale 2 gives 1600.
  double scale = scale_of(*ref);
  PhysicalPosition position{static_cast<int32_t>(std::lround(e->x * scale)),
                            static_cast<int32_t>(std::lround(e->y * scale))};
  PhysicalSize size{static_cast<uint32_t>(std::lround(e->width * scale)),
                    static_cast<uint32_t>(std::lround(e->height * scale))};
  // Each value is compared with the last one announced. A configure that only moves the window
  // gives one Moved and no Resized, and a repeat of the same geometry gives nothing.
  if (ref->last_position != position) {
    ref->last_position = position;
    announce(ref, WindowEventKind::Moved, [&](WindowEvent& e) { e.position = position; });
  }
  if (ref->last_size != size) {
    ref->last_size = size;
    announce(ref, WindowEventKind::Resized, [&](WindowEvent& e) { e.size = size; });
  }
  return FALSE;
}

gboolean on_focus(const BackendWindowPtr& ref, GtkWidget*, GdkEventFocus* e) {
  if (!ref->window) return FALSE;
  // Focus-in and focus-out share this handler, and `in` tells them apart.
  announce(ref, WindowEventKind::Focused, [&](WindowEvent& event) { event.focused = e->in != 0; });
  return FALSE;
}

void on_scale(const BackendWindowPtr& ref, GObject*, GParamSpec*) {
  if (!ref->window) return;
  double scale = scale_of(*ref);
  // The notify signal can fire without a change in value; comparing with last_scale keeps out
  // repeats.
  if (scale == ref->last_scale) return;
  ref->last_scale = scale;
  announce(ref, WindowEventKind::ScaleFactorChanged, [&](WindowEvent& e) { e.scale_factor = scale; });
}

void on_destroy(const BackendWindowPtr& ref, GtkWidget*) {
  if (!ref->window) return;
  // The window is cleared first so that every other handler's guard returns at once. The view and
  // content are dropped with it because they are destroyed along with the window, and only then is
  // the back end told.
  ref->window = nullptr;
  ref->view = nullptr;
  ref->content = nullptr;
  ref->backend().window_destroyed(ref);
}

}  // namespace

BackendWindowPtr backend_window_of(const Window& window) {
  return std::static_pointer_cast<BackendWindow>(window.ref());
}

// Registering the window first means a failure, such as a taken label, returns before any GTK
// widget exists. A builder without an environment falls back to the core's default.
Result<Window> Core::build_window(detail::WindowSettings s) {
  auto ref = std::make_shared<BackendWindow>();
  ref->label = s.label;
  ref->core = shared_from_this();
  ref->hooks = std::move(s.hooks);
  ref->init_scripts = std::move(s.init_scripts);
  ref->credentials = std::move(s.credentials);
  ref->top_frame_origin = std::move(s.top_frame_origin);
  ref->top_frame_page_only = s.top_frame_page_only;
  ref->environment = s.environment.valid() ? s.environment.ref() : environment_;
  if (auto r = register_window(ref); !r) return std::unexpected(r.error());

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
  // Paired with the present call below: an unfocused window neither takes focus when mapped nor is
  // presented.
  if (!s.focused) gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);

  // Held to the end of the build: the spare's process must not go before the new view has
  // been given its address and so holds the process itself.
  const SpareView spare = take_spare_view(ref->environment->context);
  // The spare's view is passed as `related`, so the new view joins the spare's web process instead
  // of starting one of its own.
  create_webview(ref, ref->environment->context, s.user_agent, ref->backend().compositing(),
                 spare.view());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(ref->view));

  // Handlers are connected after the view exists and before load and show, so the first configure
  // and focus events already reach listeners.
  connect<on_delete>(window, "delete-event", ref);
  connect<on_configure>(window, "configure-event", ref);
  connect<on_focus>(window, "focus-in-event", ref);
  connect<on_focus>(window, "focus-out-event", ref);
  connect<on_scale>(window, "notify::scale-factor", ref);
  connect<on_destroy>(window, "destroy", ref);

  webkit_web_view_load_uri(ref->view, s.uri.c_str());
  gtk_widget_show_all(window);
  if (s.focused) {
    gtk_widget_grab_focus(GTK_WIDGET(ref->view));
    gtk_window_present(GTK_WINDOW(window));
  }
  return Window(ref);
}

void BackendWindow::show() {
  gtk_widget_show_all(window);
  // Deiconify brings back a minimised window as well; show_all alone would leave it minimised.
  gtk_window_deiconify(gtk_window_of(*this));
}

// gtk_window_close behaves like the user's close: it emits delete-event, so on_delete announces
// CloseRequested before the window is destroyed.
void BackendWindow::close() { gtk_window_close(gtk_window_of(*this)); }

void BackendWindow::maximize() { gtk_window_maximize(gtk_window_of(*this)); }

void BackendWindow::move(PhysicalPosition position) {
  // This is the inverse of on_configure: physical pixels are divided by the scale. For example,
  // (300, 150) at scale 2 moves to logical (150, 75).
  double scale = scale_of(*this);
  gtk_window_move(gtk_window_of(*this), static_cast<int>(std::lround(position.x / scale)),
                  static_cast<int>(std::lround(position.y / scale)));
}

void BackendWindow::set_title(const std::string& title) {
  gtk_window_set_title(gtk_window_of(*this), title.c_str());
}

void BackendWindow::set_fullscreen(bool fullscreen) {
  if (fullscreen)
    gtk_window_fullscreen(gtk_window_of(*this));
  else
    gtk_window_unfullscreen(gtk_window_of(*this));
}

}  // namespace orvane::shell::gtk
