// Whether a window's web process still answers. WebKit times only its replies to input, so a
// page spinning in a script, or a web process stuck on a lock, stays "responsive" to it for
// as long as nobody touches the window; the watch asks the web process itself instead.

#include <memory>

#include "shell/gtk/backend_window.h"
#include "shell/gtk/handles.h"
#include "shell/gtk/responsiveness.h"
#include "shell/gtk/signal.h"

namespace orvane::shell::gtk {

namespace {

constexpr guint kTickMilliseconds = 2000;
// Ticks of the window's own timer, not wall-clock time: a main thread that was blocked
// itself for a while (a blocking dialog, a long wait for a child process) counts one tick when
// it comes back, and the page it left is not taken for hung. 20 s leaves honest heavy work
// of the page alone.
constexpr int kUnansweredTicks = 10;
// A world of our own: the probe neither sees the page's scripts nor is seen by them.
constexpr const char* kProbeWorld = "orvane-probe";

struct SentProbe {
  WeakBackendWindow record;
  uint64_t probe;
};

// Any answer counts, an error too (a navigation or a process swap cancels the script, an
// ended web process fails it): the web process, or its end, has been heard from.
void on_answer(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<SentProbe> sent(static_cast<SentProbe*>(data));
  GError* raw = nullptr;
  Object<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw));
  const Error error(raw);
  const auto ref = sent->record.lock();
  if (!ref || sent->probe != ref->responsiveness.probe) return;
  ref->responsiveness.outstanding = false;
}

void send_probe(const BackendWindowPtr& ref) {
  auto& watch = ref->responsiveness;
  ++watch.probe;
  watch.outstanding = true;
  watch.age = 0;
  webkit_web_view_evaluate_javascript(ref->view, "0", -1, kProbeWorld, nullptr, nullptr, &on_answer,
                                      new SentProbe{ref, watch.probe});
}

// The window's page loads again once the process has ended (the listeners of its end decide
// what it loads); the end is reported as the watch's own.
void end_silent_process(const BackendWindowPtr& ref) {
  auto& watch = ref->responsiveness;
  watch.outstanding = false;
  ++watch.probe;  // the ended process's answer, if it still comes, is stale
  watch.ending = true;
  webkit_web_view_terminate_web_process(ref->view);
}

gboolean on_tick(gpointer data) {
  const auto ref = static_cast<WeakBackendWindow*>(data)->lock();
  if (!ref || !ref->view) {
    if (ref) ref->responsiveness.timer = 0;
    return G_SOURCE_REMOVE;
  }
  auto& watch = ref->responsiveness;
  if (!watch.outstanding) {
    send_probe(ref);
  } else if (++watch.age >= kUnansweredTicks) {
    end_silent_process(ref);
  }
  return G_SOURCE_CONTINUE;
}

void on_view_destroyed(const BackendWindowPtr& ref, GtkWidget*) {
  auto& watch = ref->responsiveness;
  if (watch.timer != 0) g_source_remove(watch.timer);
  watch.timer = 0;
}

}  // namespace

void watch_responsiveness(const BackendWindowPtr& ref) {
  ref->responsiveness.timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kTickMilliseconds, &on_tick, new WeakBackendWindow(ref),
      [](gpointer data) { delete static_cast<WeakBackendWindow*>(data); });
  connect<on_view_destroyed>(ref->view, "destroy", ref);
}

}  // namespace orvane::shell::gtk
