#pragma once
// Windows and their web views. Every window holds one web view with the window's label.
// Handles are cheap to copy and may be used from any thread: operations run on the main
// thread (at once when called there). A handle of a destroyed window fails every operation.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url.h"
#include "shell/geometry.h"

namespace orvane::shell {

class AppHandle;
class Window;
class WebView;

namespace detail {
struct WindowRef;
struct EnvironmentRef;
}  // namespace detail

// What a window shows: an embedded page (a path relative to orvane://localhost/) or an
// external address.
struct WindowUrl {
  enum class Kind { App, External };
  Kind kind = Kind::App;
  std::string value;  // "setup.html", or an absolute URL's text

  static WindowUrl app(std::string path) { return {Kind::App, std::move(path)}; }
  static WindowUrl external(const Url& url) { return {Kind::External, url.href()}; }
  // The absolute address it stands for (an embedded page's under orvane://localhost/).
  Result<Url> resolve() const;
};

// The environment a web view lives in (its web context: cookies, storage, processes).
class WebViewEnvironment {
 public:
  WebViewEnvironment() = default;
  explicit WebViewEnvironment(std::shared_ptr<detail::EnvironmentRef> ref) : ref_(std::move(ref)) {}
  const std::shared_ptr<detail::EnvironmentRef>& ref() const { return ref_; }
  bool valid() const { return ref_ != nullptr; }

 private:
  std::shared_ptr<detail::EnvironmentRef> ref_;
};

enum class WindowEventKind {
  Resized,
  Moved,
  CloseRequested,
  Destroyed,
  Focused,
  ScaleFactorChanged,
  // The web process that drew the window's page has ended: the view shows its last frame and
  // runs nothing until it loads a page again, which starts a new web process.
  WebProcessTerminated,
};

// Why a web view's web process ended.
enum class WebProcessTermination {
  Crashed,
  ExceededMemoryLimit,
  EndedByProgram,
  // Ended by the shell: it stopped answering (a script that never returns, a stuck process).
  Unresponsive,
  // The network process that served the page ended (crashed, or ended for its memory): the
  // web process lives on, but its page's loads and connections are gone.
  NetworkProcessEnded,
};

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Destroyed;
  std::string label;
  PhysicalSize size;          // Resized
  PhysicalPosition position;  // Moved
  bool focused = false;       // Focused
  double scale_factor = 1.0;  // ScaleFactorChanged
  WebProcessTermination termination = WebProcessTermination::Crashed;  // WebProcessTerminated
};

// A popup request of a web view, as a new-window hook sees it.
struct NewWindowFeatures {
  // Requested by the page; WebKitGTK does not tell them before the answer, so none here.
  std::optional<LogicalPosition> position;
  std::optional<LogicalSize> size;
  WebViewEnvironment environment;  // the requesting web view's
};

class NewWindowResponse {
 public:
  enum class Kind { Default, Refuse, Window };
  // The web view's own handling; in this back end no window opens for it.
  static NewWindowResponse use_default() { return NewWindowResponse(Kind::Default); }
  static NewWindowResponse refuse() { return NewWindowResponse(Kind::Refuse); }
  // A window the hook built on the popup's address; it shows the popup's page.
  static NewWindowResponse opened(Window window);

  Kind kind() const { return kind_; }
  const std::shared_ptr<detail::WindowRef>& window() const { return window_; }

 private:
  explicit NewWindowResponse(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::shared_ptr<detail::WindowRef> window_;
};

// How many downloads may wait for their turn while a hook is asked about another. A page's
// honest downloads come a few at once (a file and its receipt); a page that asks for them in a
// loop must not keep the cashier answering Save dialogs for ever.
inline constexpr std::size_t kMaxWaitingDownloads = 3;

struct DownloadEvent {
  enum class Kind { Requested, Finished };
  Kind kind = Kind::Requested;
  Url url;
  // Requested: the proposed destination path, which the hook may replace.
  std::string destination;
  // Finished: the final path (none when there is none) and whether it succeeded.
  std::optional<std::string> path;
  bool success = false;
};

// Judges the top-level navigations of a web view; sub-frames load unasked. true lets the
// navigation proceed, false leaves the page where it was. A navigation that leaves the
// window's top-frame origin (see WindowBuilder::top_frame_origin) is stopped before its
// request is sent, and the hook is asked once with the address that was stopped (for a
// redirect, the hop's target): it must refuse it. Other navigations are asked about when
// the top frame's response arrives, after any redirects; a page that loads without a
// response (about:) once it is shown, and refused it is left again.
using NavigationHook = std::function<bool(const Url& target)>;
// Decides a popup of a web view. Whatever it answers, the page's window.open gets no window
// back (null): a window the hook opened is a web view of its own, not the page's popup.
using NewWindowHook =
    std::function<NewWindowResponse(const Url& url, const NewWindowFeatures& features)>;
// Requested: true goes on to the (possibly replaced) destination, false cancels; a chosen
// file that exists is replaced. Finished: the answer has no effect. A web view without a
// download hook refuses every download.
// The hooks are asked about one download at a time across the application (a hook may block,
// as a Save dialog does), from the event loop, in the order WebKit asks for destinations; up
// to `kMaxWaitingDownloads` more wait for their turn meanwhile. The ones past them, and those
// whose window is gone or whose application is ending when their turn comes, are cancelled
// unasked: a hook still there hears only that they finished unsuccessfully.
using DownloadHook = std::function<bool(const WebView& webview, DownloadEvent& event)>;
using DocumentTitleHook = std::function<void(const WebView& webview, const std::string& title)>;
using WindowEventListener = std::function<void(const WindowEvent& event)>;

class WebView {
 public:
  explicit WebView(std::shared_ptr<detail::WindowRef> ref) : ref_(std::move(ref)) {}

  const std::string& label() const;
  AppHandle app() const;
  Window window() const;
  // The committed URL of the page the web view shows now.
  Result<Url> url() const;
  // Evaluates a script in the top frame's page, fire and forget.
  Status eval(std::string script) const;
  Status navigate(const Url& url) const;
  WebViewEnvironment environment() const;

 private:
  std::shared_ptr<detail::WindowRef> ref_;
};

class Window {
 public:
  explicit Window(std::shared_ptr<detail::WindowRef> ref) : ref_(std::move(ref)) {}

  const std::string& label() const;
  AppHandle app() const;
  WebView webview() const { return WebView(ref_); }

  // Shows the window (also when minimised) without giving it the focus.
  Status show() const;
  // The same as the user closing the window; the shell then destroys it.
  Status close() const;
  Status maximize() const;
  Status set_position(PhysicalPosition position) const;
  Status set_title(std::string title) const;
  Status set_fullscreen(bool fullscreen) const;
  // The monitor that holds the window; none when the platform cannot tell.
  Result<std::optional<Monitor>> current_monitor() const;
  // Takes effect when the event loop handles the request.
  Status on_event(WindowEventListener listener) const;

  const std::shared_ptr<detail::WindowRef>& ref() const { return ref_; }

 private:
  std::shared_ptr<detail::WindowRef> ref_;
};

inline NewWindowResponse NewWindowResponse::opened(Window window) {
  NewWindowResponse r(Kind::Window);
  r.window_ = window.ref();
  return r;
}

class WindowBuilder {
 public:
  WindowBuilder(AppHandle app, std::string label, WindowUrl url);
  ~WindowBuilder();
  WindowBuilder(WindowBuilder&&) noexcept;
  WindowBuilder& operator=(WindowBuilder&&) noexcept;

  WindowBuilder& title(std::string title);
  WindowBuilder& inner_size(double width, double height);  // logical pixels
  WindowBuilder& resizable(bool resizable);
  WindowBuilder& position(double x, double y);  // logical pixels
  WindowBuilder& position(LogicalPosition position) {
    return this->position(position.x, position.y);
  }
  // Whether the window and its web view take the keyboard focus when created (default yes).
  WindowBuilder& focused(bool focused);
  WindowBuilder& user_agent(std::string user_agent);
  // A script run at document start in the top frame of every page; may be given repeatedly.
  WindowBuilder& init_script(std::string script);
  // For an external URL with a user name or password: the window loads the URL without them
  // (WebKit refuses a page's relative requests under such an address) and answers the HTTP
  // authentication of that URL's origin, and no other, with them.
  WindowBuilder& credentials_from_url();
  // The web-view environment to create the new web view in (that of a popup's requester).
  WindowBuilder& environment(WebViewEnvironment environment);
  WindowBuilder& on_navigation(NavigationHook hook);
  // The origin (that of `url`) whose pages the top frame may load, for a window whose
  // navigation hook refuses the pages of every other origin: the web view then stops those
  // loads before anything is sent (about: and data: pages stay the hook's to judge, and
  // until the list that stops them is ready, so do all). Sub-frames are not affected.
  WindowBuilder& top_frame_origin(const Url& url);
  // As `top_frame_origin`, narrowed to one page: the top frame may load only `url`'s origin
  // and path, without a query (any fragment); every other address of the origin is stopped
  // before anything is sent too.
  WindowBuilder& top_frame_page(const Url& url);
  WindowBuilder& on_new_window(NewWindowHook hook);
  WindowBuilder& on_download(DownloadHook hook);
  WindowBuilder& on_document_title(DocumentTitleHook hook);

  // Builds the window on the main thread (waiting for it when called elsewhere). Fails when
  // a window with the label exists (with `label_taken_text`), the URL is unusable or the loop
  // has ended.
  Result<Window> build();

  struct Settings;

 private:
  std::unique_ptr<Settings> settings_;
};

// The refusal of a window whose label another window holds, so that a caller who refuses
// sooner says the same.
std::string label_taken_text(std::string_view label);

}  // namespace orvane::shell
