#pragma once
// The GTK back end's application core and window records. Internal to src/shell/gtk.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/core_base.h"
#include "shell/detail/app_core.h"
#include "shell/detail/main_thread.h"
#include "shell/detail/window_ref.h"
#include "shell/gtk/handles.h"
#include "shell/gtk/signal.h"

namespace orvane::shell::detail {

struct EnvironmentRef {
  WebKitWebContext* context = nullptr;  // owned by the core
};

}  // namespace orvane::shell::detail

namespace orvane::shell::gtk {

class Core;
struct TopFrameRules;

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

// Closures handed to the main thread by other threads, run in order by the GLib loop.
class MainQueue {
 public:
  // false once closed.
  bool post(std::function<void()> task);
  // Stops taking tasks and drops the pending ones (their waiters see the drop).
  void close();
  bool closed() const;

 private:
  static gboolean drain(gpointer self);
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
  bool closed_ = false;
};

// A window of this back end: the shell's record and the GTK window with its web view.
struct WindowRecord final : detail::WindowRef, std::enable_shared_from_this<WindowRecord> {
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

using Record = std::shared_ptr<WindowRecord>;

// The spare web view handed to the making of a window's web view, which shares its web
// process; destroyed with this handle, once that view has been made and given its address.
class SpareView {
 public:
  SpareView() = default;
  SpareView(GtkWidget* holder, WebKitWebView* view) : holder_(holder), view_(view) {}
  SpareView(SpareView&& other) noexcept;
  SpareView& operator=(SpareView&&) = delete;
  ~SpareView();

  WebKitWebView* view() const { return view_; }  // null: there is none

 private:
  GtkWidget* holder_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

// The record of a window of this back end.
Record record_of(const Window& window);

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

  Record find_by_view(WebKitWebView* view);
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

inline Core& WindowRecord::backend() const { return static_cast<Core&>(*core); }

std::shared_ptr<Core> shared_core_of(const AppHandle& app);

// Builds the web view of a window record (webview.cpp), beside `related` when given: the
// new view then shares the web process of that view.
void create_webview(const Record& ref, WebKitWebContext* context,
                    const std::optional<std::string>& user_agent, bool compositing,
                    WebKitWebView* related = nullptr);
// The view's policy and load signals, each connected once; its handler calls the steps below
// in turn (load_signals.cpp).
void connect_load_signals(const Record& ref);
// Gives every navigation of the view a fresh key for the document it may bring (channel.cpp).
void issue_bridge_key(const Record& ref, WebKitPolicyDecisionType type);
// The record's address and whether its main-frame load is still provisional (webview.cpp).
void record_load_changed(const Record& ref, WebKitWebView* view, WebKitLoadEvent event);
void record_load_failed(const Record& ref, WebKitLoadEvent event);
// The navigation hook's guard of top-level navigations (navigation.cpp). A TRUE answer has
// handled the decision or the failure.
gboolean guard_policy(const Record& ref, WebKitPolicyDecision* decision,
                      WebKitPolicyDecisionType type);
void guard_load_changed(const Record& ref, WebKitWebView* view, WebKitLoadEvent event);
gboolean guard_load_failed(const Record& ref, WebKitLoadEvent event, const gchar* uri,
                           GError* error);
// Ends the web process of the window's view, and so has its page loaded again, when the
// process has not answered for a while, busy or stuck (responsiveness.cpp).
void watch_responsiveness(const Record& ref);
// Answers the HTTP authentication of the window's own origin (authentication.cpp).
void connect_authentication(const Record& ref);
// The web view's popup and download signals (navigation.cpp, download.cpp).
void connect_popups(const Record& ref);
void connect_downloads(WebKitWebContext* context, Core* core);
// Loads `uri` in the window's view from the loop, outside the signal that asks for it, unless
// the window is gone by then (navigation.cpp).
void load_later(const std::weak_ptr<WindowRecord>& window, const std::string& uri);
// The rule list that lets the top frame load only `allowed`'s origin, in WebKit's
// content-extension form; none for an origin it cannot name (top_frame_rules.cpp).
// With `page_only`, only `allowed`'s path without a query.
std::optional<std::string> top_frame_rule_list(const Url& allowed, bool page_only = false);
// Installs that list in the view of a window with a top-frame origin, at once when it is
// compiled, else once it is; compiling runs beside the loop. Where the cache folder cannot
// hold the lists, they are compiled into a folder of this run's own, with a line to the log.
void restrict_top_frame(const Record& ref);
// The list installed in the window's view stopped `uri`, a page of the window's own origin,
// so it is the wrong one: it is dropped, compiled anew and the page loaded again, with a line
// to the log. A new list that does the same is dropped for the rest of the run.
void renew_top_frame_rules(const Record& ref, const std::string& uri);
// Removes the folder of this run's own lists, if there is one (the end of the run).
void remove_private_rule_folder(const std::shared_ptr<TopFrameRules>& rules);
// The embedded-page scheme (scheme.cpp).
void register_page_scheme(WebKitWebContext* context, Core* core);
// The application's web context: where website data and cookies live, which languages pages
// see (web_context.cpp).
WebKitWebContext* make_web_context(bool ephemeral, const std::string& identifier);
// What WebKit's web and network processes may hold before WebKit ends them (memory_limits.cpp):
// the network processes' limit is process-wide and set before any data manager is made; the
// web processes' goes to the context's construction.
void limit_network_process_memory();
MemoryPressureSettings web_process_memory_limit();
// Looks for the end of the application's network process; answers the source to remove
// (network_process_watch.cpp).
guint watch_network_process(Core* core);
// Quiet GLib, GTK and WebKit logs (log.cpp).
void silence_library_logs();
// Monitors (monitors.cpp).
Result<std::vector<Monitor>> platform_monitors();
Result<std::optional<Monitor>> platform_monitor_of(const Window& window);

}  // namespace orvane::shell::gtk
