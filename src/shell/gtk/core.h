#pragma once
// The GTK back end's application core and window records. Internal to src/shell/gtk.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.h"
#include "shell/detail/app_core.h"

namespace orvane::shell::gtk {

class Core;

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

// The user name and password that a window's address carried, for its origin's HTTP
// authentication (already percent-decoded).
struct SiteCredentials {
  Origin origin;
  std::string user;
  std::string password;
};

struct ViewHooks {
  NavigationHook navigation;
  NewWindowHook new_window;
  DownloadHook download;
  DocumentTitleHook title;
};

}  // namespace orvane::shell::gtk

namespace orvane::shell::detail {

struct EnvironmentRef {
  WebKitWebContext* context = nullptr;  // owned by the core
};

// One window and its web view. Everything but `label` and `core` belongs to the main thread.
struct WindowRef {
  WindowRef() = default;
  WindowRef(const WindowRef&) = delete;
  WindowRef& operator=(const WindowRef&) = delete;
  ~WindowRef() {
    if (bridge_script) webkit_user_script_unref(bridge_script);
  }

  std::string label;
  std::shared_ptr<gtk::Core> core;

  GtkWidget* window = nullptr;  // null once destroyed
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  std::shared_ptr<EnvironmentRef> environment;
  gtk::ViewHooks hooks;
  std::vector<std::string> init_scripts;
  std::optional<gtk::SiteCredentials> credentials;
  // The page-side bridge's keys. A document's bridge reports its key first; `secret` is the
  // key of the shown document, empty until that report. `issued` holds the keys handed out
  // that no document has reported yet, the installed one last; empty while the view has no
  // bridge.
  std::string secret;
  std::vector<std::string> issued;
  uint64_t document = 0;  // documents committed so far; a reply goes only to the one that asked
  bool channel = false;   // the message handler is registered
  WebKitUserScript* bridge_script = nullptr;  // the installed bridge, held
  std::string committed_uri;
  bool provisional = false;
  std::vector<WindowEventListener> listeners;
  std::optional<PhysicalPosition> last_position;
  std::optional<PhysicalSize> last_size;
  double last_scale = 0;
};

}  // namespace orvane::shell::detail

namespace orvane::shell::gtk {

using detail::WindowRef;

class Core : public detail::AppCore, public std::enable_shared_from_this<Core> {
 public:
  Core(AppContext context, std::vector<std::shared_ptr<Facility>> facilities,
       CommandHandler handler, SetupHook setup, bool ephemeral);
  ~Core() override;

  Status init();  // GTK, the web context; on the calling (main) thread

  // AppCore
  const AppContext& context() const override { return context_; }
  const std::vector<std::string>& args() const override { return args_; }
  Status run_on_main_thread(std::function<void()> task) override;
  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  bool request_exit(int code, bool restart) override;
  void cleanup() override;
  [[noreturn]] void exit_now(int code) override;
  [[noreturn]] void restart_now() override;
  std::optional<Window> window(std::string_view label) override;
  std::vector<Window> windows() override;
  Result<std::vector<Monitor>> monitors() override;
  Status add_capability(const Capability& capability) override;
  const Authority& authority() const override { return authority_; }
  const std::vector<std::shared_ptr<Facility>>& facilities() const override { return facilities_; }

  // Loop
  Status start(RunEventCallback callback);
  int run_until_exit();
  // After the loop: clean-up, then the process ends or starts again as requested.
  [[noreturn]] void finish();
  bool exiting() const { return exiting_; }
  bool loop_ended() const { return queue_.closed(); }

  // Windows (main thread)
  Status register_window(const std::shared_ptr<WindowRef>& ref);
  void window_event(const std::shared_ptr<WindowRef>& ref, const WindowEvent& event);
  void window_destroyed(const std::shared_ptr<WindowRef>& ref);
  std::shared_ptr<WindowRef> find_by_view(WebKitWebView* view);

  WebKitWebContext* web_context() const { return web_context_; }
  const std::shared_ptr<detail::EnvironmentRef>& environment() const { return environment_; }
  const CommandHandler& command_handler() const { return handler_; }

 private:
  void handle_exit_request(std::optional<int> code, bool restart);
  void emit(const RunEvent& event);
  void cleanup_on_main();

  AppContext context_;
  std::vector<std::shared_ptr<Facility>> facilities_;
  CommandHandler handler_;
  SetupHook setup_;
  bool ephemeral_ = false;
  RunEventCallback callback_;
  Authority authority_;
  std::vector<std::string> args_;
  std::thread::id main_thread_;
  MainQueue queue_;
  GMainLoop* loop_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::shared_ptr<detail::EnvironmentRef> environment_;

  std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<WindowRef>, std::less<>> windows_;

  bool started_ = false;
  bool exiting_ = false;
  bool restart_ = false;
  int exit_code_ = 0;
  std::once_flag cleanup_once_;
};

std::shared_ptr<Core> shared_core_of(const AppHandle& app);

// Runs `fn` on the main thread and hands its result back: at once on the main thread,
// otherwise posted and waited for. Fails when the loop has ended or dropped the request.
template <class T>
Result<T> call_on_main(Core& core, std::function<Result<T>()> fn) {
  if (core.on_main_thread()) {
    if (core.loop_ended()) return fail("the event loop has ended");
    return fn();
  }
  struct Call {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Result<T>> value;
    void set(Result<T> v) {
      std::lock_guard lock(mutex);
      if (!value) value = std::move(v);
      cv.notify_all();
    }
  };
  // Completes the call with a failure when the queue drops the task unrun.
  struct Completer {
    std::shared_ptr<Call> call;
    std::function<Result<T>()> fn;
    ~Completer() { call->set(fail("the event loop dropped the request")); }
  };
  auto call = std::make_shared<Call>();
  auto completer = std::make_shared<Completer>(call, std::move(fn));
  Status posted = core.run_on_main_thread([completer] { completer->call->set(completer->fn()); });
  completer.reset();
  if (!posted) return fail("the event loop has ended");
  std::unique_lock lock(call->mutex);
  call->cv.wait(lock, [&] { return call->value.has_value(); });
  return std::move(*call->value);
}

inline Status call_on_main_status(Core& core, std::function<Status()> fn) {
  auto r = call_on_main<bool>(core, [fn = std::move(fn)]() -> Result<bool> {
    if (auto s = fn(); !s) return std::unexpected(s.error());
    return true;
  });
  if (!r) return std::unexpected(r.error());
  return {};
}

// Connects a signal whose handler gets the window record as its data; the connection keeps
// the record alive as long as the object that emits.
inline gulong connect_ref(gpointer instance, const char* signal, GCallback callback,
                          const std::shared_ptr<WindowRef>& ref) {
  return g_signal_connect_data(
      instance, signal, callback, new std::shared_ptr<WindowRef>(ref),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<WindowRef>*>(data); },
      GConnectFlags(0));
}
inline std::shared_ptr<WindowRef> ref_of(gpointer data) {
  return *static_cast<std::shared_ptr<WindowRef>*>(data);
}

// Fire-and-forget on the main thread for a window that may be gone by then.
Status post_to_window(const std::shared_ptr<WindowRef>& ref,
                      std::function<Status(WindowRef& ref)> op);

// Builds the web view of a window record (webview.cpp).
void create_webview(const std::shared_ptr<WindowRef>& ref, WebKitWebContext* context,
                    const std::optional<std::string>& user_agent);
// The page-side bridge (channel.cpp).
// Gives the view a bridge (a key for its next document unless it has one) for the pages its
// grants name, replacing the bridge it had.
void install_bridge_script(const std::shared_ptr<WindowRef>& ref);
// The window's init scripts, once, when its web view is made.
void install_init_scripts(WindowRef& ref);
// Gives every navigation of the view a fresh key for the document it may bring; connected
// before the navigation hook.
void connect_bridge_keys(const std::shared_ptr<WindowRef>& ref);
// A new document is shown: no call counts until its bridge has reported its key.
void bridge_document_committed(WindowRef& ref);
// Answers the HTTP authentication of the window's own origin (authentication.cpp).
void connect_authentication(const std::shared_ptr<WindowRef>& ref);
// The web view's policy, popup and download signals (navigation.cpp, download.cpp).
void connect_navigation(const std::shared_ptr<WindowRef>& ref);
void connect_downloads(WebKitWebContext* context, Core* core);
// The embedded-page scheme (scheme.cpp).
void register_page_scheme(WebKitWebContext* context, Core* core);
// Quiet GLib, GTK and WebKit logs (log.cpp).
void silence_library_logs();
// Monitors (monitors.cpp).
Result<std::vector<Monitor>> platform_monitors();
Result<std::optional<Monitor>> monitor_of(const Window& window);
// The program's command line (process.cpp).
std::vector<std::string> read_own_args();
[[noreturn]] void exec_self(const std::vector<std::string>& args);

std::string random_secret();

}  // namespace orvane::shell::gtk
