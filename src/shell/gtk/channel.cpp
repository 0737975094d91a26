// The channel's GTK side: a posted JavaScript value becomes a message the shell reads, and
// the bridge's scripts and message handler are WebKit's user content.

#include <string>

#include "shell/channel.h"
#include "shell/gtk/core.h"

namespace orvane::shell::gtk {

namespace {

// A posted value, read element by element; nothing is converted unasked.
class JscMessage final : public detail::ChannelMessage {
 public:
  explicit JscMessage(JSCValue* value) : value_(value) {}

  bool is_array() const override { return jsc_value_is_array(value_); }

  std::optional<std::size_t> string_length(std::size_t index) const override {
    auto element = at(index);
    if (!jsc_value_is_string(element.get())) return std::nullopt;
    Object<JSCValue> length(jsc_value_object_get_property(element.get(), "length"));
    if (!jsc_value_is_number(length.get())) return 0;
    double n = jsc_value_to_double(length.get());
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

  std::optional<double> number(std::size_t index) const override {
    auto element = at(index);
    if (!jsc_value_is_number(element.get())) return std::nullopt;
    return jsc_value_to_double(element.get());
  }

  std::string text(std::size_t index) const override {
    return text_of(Text(jsc_value_to_string(at(index).get())));
  }

 private:
  Object<JSCValue> at(std::size_t index) const {
    return Object<JSCValue>(
        jsc_value_object_get_property_at_index(value_, static_cast<guint>(index)));
  }

  JSCValue* value_;  // the message's, which holds it
};

void on_message(const Record& ref, WebKitUserContentManager*, WebKitJavascriptResult* result) {
  detail::channel_message(ref, JscMessage(webkit_javascript_result_get_js_value(result)));
}

// A navigation's document is created only after this answer, which WebKit sends after the
// scripts installed here, so the document gets a key that no other document got.
gboolean on_navigation_policy(const Record& ref, WebKitWebView*, WebKitPolicyDecision*,
                              WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) detail::bridge_navigation_starts(*ref);
  return FALSE;  // the decision is the navigation hook's
}

struct InstalledScript final : detail::UserScript {
  explicit InstalledScript(WebKitUserScript* s) : script(s) {}
  ScriptHandle script;
};

}  // namespace

std::unique_ptr<detail::UserScript> WindowRecord::add_user_script(
    const std::string& source, const std::vector<std::string>* hosts) {
  std::vector<const gchar*> list;
  if (hosts) {
    for (const auto& pattern : *hosts) list.push_back(pattern.c_str());
    list.push_back(nullptr);
  }
  auto installed = std::make_unique<InstalledScript>(webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, hosts ? list.data() : nullptr, nullptr));
  webkit_user_content_manager_add_script(content, installed->script.get());
  return installed;
}

void WindowRecord::remove_user_script(const detail::UserScript& script) {
  // Every script of this record was installed by add_user_script.
  const auto& installed = static_cast<const InstalledScript&>(script);
  if (content) webkit_user_content_manager_remove_script(content, installed.script.get());
}

void WindowRecord::register_message_handler(const char* name) {
  connect<on_message>(content, (std::string("script-message-received::") + name).c_str(),
                      shared_from_this());
  webkit_user_content_manager_register_script_message_handler(content, name);
}

// WebKit gives a page its message handlers under window.webkit.messageHandlers.
std::string WindowRecord::message_poster(const char* name) const {
  return std::string(R"JS((function () {
    var handlers = window.webkit && window.webkit.messageHandlers;
    var handler = handlers && handlers[")JS") +
         name + R"JS("];
    return handler ? handler.postMessage.bind(handler) : null;
  })())JS";
}

void connect_bridge_keys(const Record& ref) {
  connect<on_navigation_policy>(ref->view, "decide-policy", ref);
}

}  // namespace orvane::shell::gtk
