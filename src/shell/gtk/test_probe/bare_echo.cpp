/*
 * Installs two script-message channels on a window's user content manager. Messages on "bare" are
 * answered by running `window.__bareReply(id)` in the page, and messages on "bare_reply" get a
 * direct null reply. Both connections are made on the window's own thread through
 * `post_to_window`.
 */
#include "shell/gtk/test_probe/bare_echo.h"

#include "shell/detail/main_thread.h"
#include "shell/gtk/backend_window.h"
#include "shell/gtk/handles.h"
#include "shell/gtk/signal.h"

namespace orvane::shell::bench {
namespace {

// The page posts [id, payload]; only the id is read.
void on_bare_message(const gtk::BackendWindowPtr& ref, WebKitUserContentManager*,
                     WebKitJavascriptResult* result) {
  // Once the view is gone, a message gets no reply.
  if (!ref->view) return;
  gtk::Object<JSCValue> id(
      jsc_value_object_get_property_at_index(webkit_javascript_result_get_js_value(result), 0));
  // The id's string form goes into the call as it is, so a numeric id 7 becomes
  // `window.__bareReply(7);`. If the conversion gives nothing, 0 is sent instead.
  gtk::Text text(jsc_value_to_string(id.get()));
  ref->evaluate(std::string("window.__bareReply(") + (text ? text.get() : "0") + ");");
}

// Ignores the message's value and answers every message with JavaScript null, made in the
// message's own context.
gboolean on_bare_reply_message(const gtk::BackendWindowPtr&, WebKitUserContentManager*,
                               JSCValue* value, WebKitScriptMessageReply* reply) {
  gtk::Object<JSCValue> null(jsc_value_new_null(jsc_value_get_context(value)));
  webkit_script_message_reply_return_value(reply, null.get());
  // TRUE tells WebKit that this handler has given the reply.
  return TRUE;
}

}  // namespace

Status install_bare_echo(const Window& window) {
  auto ref = gtk::backend_window_of(window);
  return detail::post_to_window(ref, [ref](detail::WindowRef&) -> Status {
    // The signal detail matches the handler name registered on the next line. The connection holds
    // `ref` until it is disconnected or the content manager is finalised.
    gtk::connect<on_bare_message>(ref->content, "script-message-received::bare", ref);
    webkit_user_content_manager_register_script_message_handler(ref->content, "bare");
    gtk::connect<on_bare_reply_message>(ref->content,
                                        "script-message-with-reply-received::bare_reply", ref);
    webkit_user_content_manager_register_script_message_handler_with_reply(ref->content,
                                                                           "bare_reply", nullptr);
    return {};
  });
}

}  // namespace orvane::shell::bench
