/*
 * Implements the shell's test probes on the GTK backend. pump_until runs the default main context
 * with a 10 ms wake-up source until a condition holds or the deadline passes. The other probes
 * read a window's record or the shared core, or post work to the window's thread through
 * detail::post_to_window. install_bare_echo connects two handlers to the view's user content
 * manager under "bare" and "bare_reply", so the page's messages reach them outside the command
 * channel.
 */
#include "shell/testing.h"

#include "shell/gtk/core.h"

namespace orvane::shell::testing {

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  // The deadline is fixed once, on the monotonic clock, so wall-clock changes do not stretch it.
  const auto end = std::chrono::steady_clock::now() + deadline;
  // A short tick wakes the loop for conditions that other threads change.
  guint tick = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // Checked before any iteration: a condition already true returns at once, even with a zero
  // deadline.
  bool result = done();
  while (!result && std::chrono::steady_clock::now() < end) {
    // Blocks until a source is ready; the tick bounds each wait so done and the deadline are
    // rechecked at least every 10 ms.
    g_main_context_iteration(nullptr, TRUE);
    result = done();
  }
  // Removed so no wake-up source outlives the call.
  g_source_remove(tick);
  return result;
}

}  // namespace orvane::shell::testing

namespace orvane::shell::testing {

bool holds_spare_web_view(const AppHandle& app) { return gtk::shared_core_of(app)->holds_spare_view(); }

bool top_frame_rules_installed(const Window& window) {
  // A window without a record answers false.
  const auto ref = gtk::record_of(window);
  return ref && ref->top_frame_rules_installed;
}

namespace {
// The page posts [id, payload]; only the id is read.
void on_bare_message(const gtk::Record& ref, WebKitUserContentManager*,
                     WebKitJavascriptResult* result) {
  // A message arriving after the view is gone is dropped.
  if (!ref->view) return;
  gtk::Object<JSCValue> id(
      jsc_value_object_get_property_at_index(webkit_javascript_result_get_js_value(result), 0));
  // For a post of [7, "x"] the text is "7" and the page runs window.__bareReply(7);. When no text
  // comes back, id 0 is used.
  gtk::Text text(jsc_value_to_string(id.get()));
  ref->evaluate(std::string("window.__bareReply(") + (text ? text.get() : "0") + ");");
}

gboolean on_bare_reply_message(const gtk::Record&, WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply) {
  // The null is made in the message's own JavaScript context; returning TRUE tells WebKit this
  // handler took the message and answered it.
  gtk::Object<JSCValue> null(jsc_value_new_null(jsc_value_get_context(value)));
  webkit_script_message_reply_return_value(reply, null.get());
  return TRUE;
}
}  // namespace

Status install_bare_echo(const Window& window) {
  auto ref = gtk::record_of(window);
  return detail::post_to_window(ref, [ref](detail::WindowRef&) -> Status {
    // The detail after "::" must match the name registered on the next line, or the handler never
    // hears the messages.
    gtk::connect<on_bare_message>(ref->content, "script-message-received::bare", ref);
    webkit_user_content_manager_register_script_message_handler(ref->content, "bare");
    gtk::connect<on_bare_reply_message>(ref->content,
                                        "script-message-with-reply-received::bare_reply", ref);
    // A null world name registers the handler in the page's default script world.
    webkit_user_content_manager_register_script_message_handler_with_reply(ref->content,
                                                                           "bare_reply", nullptr);
    return {};
  });
}

}  // namespace orvane::shell::testing

namespace orvane::shell::testing {

Status end_web_process(const Window& window) {
  auto ref = gtk::record_of(window);
  return detail::post_to_window(ref, [ref](detail::WindowRef&) -> Status {
    webkit_web_view_terminate_web_process(ref->view);
    return {};
  });
}

}  // namespace orvane::shell::testing
