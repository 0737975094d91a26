#include "shell/testing.h"

#include "shell/gtk/core.h"

namespace orvane::shell::testing {

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  // A short tick wakes the loop for conditions that other threads change.
  guint tick = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool result = done();
  while (!result && std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, TRUE);
    result = done();
  }
  g_source_remove(tick);
  return result;
}

}  // namespace orvane::shell::testing

namespace orvane::shell::testing {

namespace {
void on_bare_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto ref = gtk::ref_of(data);
  if (!ref->view) return;
  gchar* id = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::string script = std::string("window.__bareReply(") + (id ? id : "0") + ");";
  g_free(id);
  webkit_web_view_evaluate_javascript(ref->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}
}  // namespace

Status install_bare_echo(const Window& window) {
  auto ref = window.ref();
  return gtk::post_to_window(ref, [ref](gtk::WindowRef& r) -> Status {
    gtk::connect_ref(r.content, "script-message-received::bare", G_CALLBACK(on_bare_message), ref);
    webkit_user_content_manager_register_script_message_handler(r.content, "bare");
    return {};
  });
}

}  // namespace orvane::shell::testing
