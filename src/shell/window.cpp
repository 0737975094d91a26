// Window and web-view handles: each operation runs on the main thread on the back end's record.

#include "shell/app.h"
#include "shell/detail/app_core.h"
#include "shell/detail/main_thread.h"

namespace orvane::shell {

using detail::WindowRef;

namespace {
Status gone() { return fail("the window has been destroyed"); }
}  // namespace

// On the main thread the operation runs at once and its Status is returned. From another thread it
// is queued, only the queuing Status comes back, and the operation's own Status is discarded.
// Liveness is checked again when the queued operation runs, so a window destroyed in between is
// silently skipped.
Status detail::post_to_window(const std::shared_ptr<WindowRef>& ref,
                              std::function<Status(WindowRef&)> op) {
  AppCore& core = *ref->core;
  if (core.on_main_thread()) {
    if (core.loop_ended()) return fail("the event loop has ended");
    if (!ref->alive()) return gone();
    return op(*ref);
  }
  return core.run_on_main_thread([ref, op = std::move(op)] {
    if (ref->alive()) (void)op(*ref);
  });
}

const std::string& Window::label() const { return ref_->label; }
AppHandle Window::app() const { return AppHandle(ref_->core); }

Status Window::show() const {
  return detail::post_to_window(ref_, [](WindowRef& r) -> Status {
    r.show();
    return {};
  });
}

Status Window::close() const {
  return detail::post_to_window(ref_, [](WindowRef& r) -> Status {
    r.close();
    return {};
  });
}

Status Window::maximize() const {
  return detail::post_to_window(ref_, [](WindowRef& r) -> Status {
    r.maximize();
    return {};
  });
}

Status Window::set_position(PhysicalPosition position) const {
  return detail::post_to_window(ref_, [position](WindowRef& r) -> Status {
    r.move(position);
    return {};
  });
}

Status Window::set_title(std::string title) const {
  return detail::post_to_window(ref_, [title = std::move(title)](WindowRef& r) -> Status {
    r.set_title(title);
    return {};
  });
}

Status Window::set_fullscreen(bool fullscreen) const {
  return detail::post_to_window(ref_, [fullscreen](WindowRef& r) -> Status {
    r.set_fullscreen(fullscreen);
    return {};
  });
}

Result<std::optional<Monitor>> Window::current_monitor() const {
  // The lambda holds its own copy of the pointer, so the record lives until the main thread has
  // run it.
  auto ref = ref_;
  return detail::call_on_main<std::optional<Monitor>>(
      *ref->core, [ref]() -> Result<std::optional<Monitor>> {
        if (!ref->alive()) return std::unexpected(gone().error());
        return ref->core->monitor_of(Window(ref));
      });
}

Status Window::on_event(WindowEventListener listener) const {
  auto ref = ref_;
  // The listener is appended only when the queued request runs; a window destroyed first drops it
  // without an error. Nothing here removes listeners, so repeated calls add more.
  return ref->core->run_on_main_thread([ref, listener = std::move(listener)] {
    if (ref->alive()) ref->listeners.push_back(listener);
  });
}

const std::string& WebView::label() const { return ref_->label; }
AppHandle WebView::app() const { return AppHandle(ref_->core); }
Window WebView::window() const { return Window(ref_); }
WebViewEnvironment WebView::environment() const { return WebViewEnvironment(ref_->environment); }

Result<Url> WebView::url() const {
  auto ref = ref_;
  return detail::call_on_main<Url>(*ref->core, [ref]() -> Result<Url> {
    if (!ref->alive()) return fail("the web view has been destroyed");
    // committed_uri stays empty until the first page commits.
    if (ref->committed_uri.empty()) return fail("the web view shows no page yet");
    auto url = Url::parse(ref->committed_uri);
    if (!url) return fail("the web view's URL cannot be read: " + url.error().message);
    return url;
  });
}

Status WebView::eval(std::string script) const {
  return detail::post_to_window(ref_, [script = std::move(script)](WindowRef& r) -> Status {
    r.evaluate(script);
    return {};
  });
}

Status WebView::navigate(const Url& url) const {
  // The URL is turned into text on the calling thread, so the queued operation holds only a plain
  // string.
  return detail::post_to_window(ref_, [uri = url.href()](WindowRef& r) -> Status {
    r.load(uri);
    return {};
  });
}

std::string label_taken_text(std::string_view label) {
  // Shared wording, so that callers that refuse a taken label early give the same message as
  // build.
  return "a window labelled \"" + std::string(label) + "\" already exists";
}

}  // namespace orvane::shell
