// The channel's GTK side: a posted JavaScript value becomes a message the shell reads, and
// the bridge's scripts and message handler are WebKit's user content.

#include <string>

#include "base/utf8_repair.h"

#include "shell/channel.h"
#include "shell/gtk/backend_window.h"
#include "shell/gtk/channel.h"
#include "shell/gtk/handles.h"
#include "shell/gtk/signal.h"

namespace orvane::shell::gtk {

namespace {

// A message's way back through WebKit's script-message reply, which goes to the very
// document that posted it.
class ScriptReply final : public detail::ChannelReply {
 public:
  ScriptReply(JSCContext* context, WebKitScriptMessageReply* reply)
      : context_(JSC_CONTEXT(g_object_ref(context))),
        reply_(webkit_script_message_reply_ref(reply)) {}
  ScriptReply(const ScriptReply&) = delete;
  ScriptReply& operator=(const ScriptReply&) = delete;

  ~ScriptReply() override {
    // A responder may be dropped on another thread; the handles are the main loop's.
    if (g_main_context_is_owner(g_main_context_default())) {
      release(handles());
      return;
    }
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* handles = static_cast<Handles*>(data);
          release(*handles);
          delete handles;
          return G_SOURCE_REMOVE;
        },
        new Handles(handles()));
  }

  void send(bool ok, const std::string& error) override {
    Object<JSCValue> value(ok ? jsc_value_new_null(context_)
                              : jsc_value_new_string(context_, utf8_repaired(error).c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

 private:
  struct Handles {
    JSCContext* context;
    WebKitScriptMessageReply* reply;
  };
  Handles handles() const { return {context_, reply_}; }
  static void release(const Handles& h) {
    webkit_script_message_reply_unref(h.reply);
    g_object_unref(h.context);
  }

  JSCContext* context_;
  WebKitScriptMessageReply* reply_;
};

// A posted value, read element by element; nothing is converted unasked, and no element is
// looked up twice.
class JscMessage final : public detail::ChannelMessage {
 public:
  JscMessage(JSCValue* value, WebKitScriptMessageReply* reply) : value_(value), reply_(reply) {}

  bool is_array() const override { return jsc_value_is_array(value_); }

  std::optional<std::size_t> string_length(std::size_t index) const override {
    JSCValue* element = at(index);
    if (!element || !jsc_value_is_string(element)) return std::nullopt;
    Object<JSCValue> length(jsc_value_object_get_property(element, "length"));
    if (!jsc_value_is_number(length.get())) return 0;
    double n = jsc_value_to_double(length.get());
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

  std::optional<double> number(std::size_t index) const override {
    JSCValue* element = at(index);
    if (!element || !jsc_value_is_number(element)) return std::nullopt;
    return jsc_value_to_double(element);
  }

  std::string text(std::size_t index) const override {
    JSCValue* element = at(index);
    return element ? text_of(Text(jsc_value_to_string(element))) : std::string();
  }

  std::shared_ptr<detail::ChannelReply> reply() const override {
    return std::make_shared<ScriptReply>(jsc_value_get_context(value_), reply_);
  }

 private:
  // The message has four elements at most; a later index is never asked for.
  static constexpr std::size_t kElements = 4;

  JSCValue* at(std::size_t index) const {
    if (index >= kElements) return nullptr;
    if (!elements_[index])
      elements_[index].reset(
          jsc_value_object_get_property_at_index(value_, static_cast<guint>(index)));
    return elements_[index].get();
  }

  JSCValue* value_;                  // the signal's, which holds it
  WebKitScriptMessageReply* reply_;  // likewise
  mutable Object<JSCValue> elements_[kElements];
};

gboolean on_message(const BackendWindowPtr& ref, WebKitUserContentManager*, JSCValue* value,
                    WebKitScriptMessageReply* reply) {
  detail::channel_message(ref, JscMessage(value, reply));
  // Handled: a message the channel does not answer gets WebKit's empty reply.
  return TRUE;
}

struct InstalledScript final : detail::UserScript {
  explicit InstalledScript(WebKitUserScript* s) : script(s) {}
  ScriptHandle script;
};

}  // namespace

std::unique_ptr<detail::UserScript> BackendWindow::add_user_script(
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

void BackendWindow::remove_user_script(const detail::UserScript& script) {
  // Every script of this record was installed by add_user_script.
  const auto& installed = static_cast<const InstalledScript&>(script);
  if (content) webkit_user_content_manager_remove_script(content, installed.script.get());
}

void BackendWindow::register_message_handler(const char* name) {
  connect<on_message>(content, (std::string("script-message-with-reply-received::") + name).c_str(),
                      shared_from_this());
  webkit_user_content_manager_register_script_message_handler_with_reply(content, name, nullptr);
}

// WebKit gives a page its message handlers under window.webkit.messageHandlers; a handler
// with replies gives back the promise of the answer.
std::string BackendWindow::message_poster(const char* name) const {
  return std::string(R"JS((function () {
    var handlers = window.webkit && window.webkit.messageHandlers;
    var handler = handlers && handlers[")JS") +
         name + R"JS("];
    return handler ? handler.postMessage.bind(handler) : null;
  })())JS";
}

// A navigation's document is created only after the policy answer, which WebKit sends after
// the scripts installed here, so the document gets a key that no other document got.
void issue_bridge_key(const BackendWindowPtr& ref, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) detail::bridge_navigation_starts(*ref);
}

}  // namespace orvane::shell::gtk
