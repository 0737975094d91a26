#pragma once
// The GTK back end's application core. Internal to src/shell/gtk.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "shell/app.h"
#include "shell/core_base.h"
#include "shell/detail/app_core.h"
#include "shell/gtk/backend_window.h"
#include "shell/gtk/handles.h"
#include "shell/gtk/main_queue.h"
#include "shell/gtk/spare_view.h"

namespace orvane::shell::detail {

struct EnvironmentRef {
  WebKitWebContext* context = nullptr;  // owned by the core
};

}  // namespace orvane::shell::detail

namespace orvane::shell::gtk {

struct TopFrameRules;

// The GTK back end: GTK and the web context, the GLib loop and its main-thread queue,
// monitors and windows. Everything else a core does is the shell's own.
class Core final : public detail::CoreBase {
 public:
  Core(AppContext context, detail::AppSettings settings);
  ~Core() override;

  Status init();  // GTK, the web context; on the calling (main) thread

  bool loop_ended() const override { return queue_.closed(); }
  Result<std::vector<Monitor>> monitors() override;
  Result<std::optional<Monitor>> monitor_of(const Window& window) override;
  void watch_exit_signals() override;
  Result<Window> build_window(detail::WindowSettings settings) override;

  BackendWindowPtr find_by_view(WebKitWebView* view);
  WebKitWebContext* web_context() const { return web_context_; }
  // The spare web view, once, for the first web view made in `context` when it is the
  // application's own; none otherwise.
  SpareView take_spare_view(WebKitWebContext* context);
  bool holds_spare_view() const { return spare_holder_ != nullptr; }
  // The compiled top-frame rule lists; made with the first view that needs one.
  std::shared_ptr<TopFrameRules>& top_frame_rules() { return top_frame_rules_; }
  // Every window hears that the network process ended, as of an end of its web process.
  void network_process_ended();

 private:
  void run_loop() override;
  void quit_loop() override;
  bool post_to_main(std::function<void()> task) override;
  void close_main_queue() override;
  void cleanup_platform() override;
  void turn_loop() override;
  void wake_loop() override;
  void warm_up() override;

  MainQueue queue_;
  MainLoop loop_;
  // Never released: web views, downloads and the page scheme refer to it until the end.
  WebKitWebContext* web_context_ = nullptr;
  std::shared_ptr<detail::EnvironmentRef> environment_;
  // The spare web view and the never-mapped window that holds it, until a window takes it.
  GtkWidget* spare_holder_ = nullptr;
  WebKitWebView* spare_view_ = nullptr;
  bool warmed_up_ = false;
  guint network_watch_ = 0;  // the source of `watch_network_process`
  std::shared_ptr<TopFrameRules> top_frame_rules_;
};

inline Core& BackendWindow::backend() const { return static_cast<Core&>(*core); }

std::shared_ptr<Core> shared_core_of(const AppHandle& app);

}  // namespace orvane::shell::gtk
