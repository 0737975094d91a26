// The page-to-host command channel: the page-side bridge, its messages and their replies.

#include <sys/random.h>

#include <cstdio>

#include "shell/detail/pending_reply.h"
#include "shell/gtk/core.h"

namespace orvane::shell::gtk {

namespace {

constexpr const char* kHandlerName = "orvane";

// Every frame can post to the message handler, so a message counts only when it carries the
// key that only the top frame's bridge holds (in a closure no page script can read). The
// bridge keeps its own references to what it uses, so a page that replaces JSON, Promise or
// String later changes nothing.
constexpr const char* kBridge = R"JS((function () {
  "use strict";
  var key = "@KEY@";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.orvane;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var stringify = JSON.stringify;
  var toText = String;
  var PromiseType = Promise;
  var pending = Object.create(null);
  var next = 0;
  function invoke(command, args) {
    return new PromiseType(function (resolve, reject) {
      var id = ++next;
      var text;
      try {
        var argsText = stringify(args === undefined ? null : args);
        if (argsText === undefined) argsText = "null";
        text = '{"s":"' + key + '","id":' + id + ',"cmd":' + stringify(toText(command)) +
            ',"args":' + argsText + '}';
      } catch (e) {
        reject(toText(e));
        return;
      }
      pending[id] = [resolve, reject];
      post(text);
    });
  }
  function settle(from, id, ok, value) {
    if (from !== key) return;
    var entry = pending[id];
    if (!entry) return;
    delete pending[id];
    if (ok) entry[0](null); else entry[1](value);
  }
  Object.defineProperty(window, "__ORVANE_IPC__", {
    value: Object.freeze({ invoke: invoke, settle: settle }),
    writable: false, configurable: false, enumerable: false
  });
})();)JS";

std::string json_text(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool same_key(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0 && !a.empty();
}

void add_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

std::string page_of(const CallSite& site) {
  if (site.local) return "an embedded page";
  if (!site.url) return "no page";
  return "a page of " + site.url->origin().serialize();
}

void send_reply(const std::shared_ptr<WindowRef>& ref, const std::string& secret, int64_t id,
                bool ok, const std::string& error) {
  std::weak_ptr<WindowRef> weak = ref;
  auto core = ref->core;
  (void)core->run_on_main_thread([weak, secret, id, ok, error] {
    auto r = weak.lock();
    // A reply for a view that is gone, or that has a new bridge, has no one to go to.
    if (!r || !r->view || r->secret != secret) return;
    std::string script = "(function () { var b = window.__ORVANE_IPC__; if (b) b.settle(" +
                         json_text(secret) + ", " + std::to_string(id) + ", " +
                         (ok ? "true" : "false") + ", " + (ok ? "null" : json_text(error)) +
                         "); })();";
    webkit_web_view_evaluate_javascript(r->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  });
}

bool run_shell_command(const std::shared_ptr<WindowRef>& ref, const std::string& name,
                       const nlohmann::json& args, detail::PendingReply& pending) {
  if (name == "core:window|set_fullscreen") {
    auto value = read_bool_arg(args, name, "fullscreen");
    if (!value) {
      pending.send(false, value.error().message);
      return true;
    }
    auto s = Window(ref).set_fullscreen(*value);
    pending.send(s.has_value(), s ? std::string() : s.error().message);
    return true;
  }
  return false;
}

void dispatch(const std::shared_ptr<WindowRef>& ref, int64_t id, const std::string& name,
              nlohmann::json args) {
  auto pending = std::make_shared<detail::PendingReply>();
  pending->command = name;
  pending->deliver = [ref, secret = ref->secret, id](bool ok, const std::string& error) {
    send_reply(ref, secret, id, ok, error);
  };

  CallSite site;
  site.window = ref->label;
  if (auto url = Url::parse(ref->committed_uri)) {
    site.local = is_embedded_page_url(*url);
    site.url = std::move(*url);
  }
  Core& core = *ref->core;
  if (!core.authority().allows(name, site)) {
    pending->send(false, "command " + name + " not allowed on window \"" + ref->label + "\" for " +
                             page_of(site));
    return;
  }
  if (Authority::is_shell_command(name)) {
    if (!run_shell_command(ref, name, args, *pending))
      pending->send(false, "command " + name + " not found");
    return;
  }
  bool handled = false;
  if (const auto& handler = core.command_handler())
    handled = handler(Command(name, WebView(ref), std::move(args), Responder(pending)));
  if (handled)
    pending->handler_took();
  else
    pending->send(false, "command " + name + " not found");
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto ref = ref_of(data);
  if (!ref->view || ref->secret.empty()) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  auto message = nlohmann::json::parse(text ? text : "", nullptr, false);
  g_free(text);
  if (!message.is_object()) return;
  auto key = message.find("s");
  auto id = message.find("id");
  auto cmd = message.find("cmd");
  if (key == message.end() || !key->is_string() || !same_key(key->get<std::string>(), ref->secret))
    return;
  if (id == message.end() || !id->is_number_integer() || cmd == message.end() || !cmd->is_string())
    return;
  auto args = message.find("args");
  dispatch(ref, id->get<int64_t>(), cmd->get<std::string>(),
           args == message.end() ? nlohmann::json() : std::move(*args));
}

}  // namespace

std::string random_secret() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  std::string out;
  char hex[3];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out;
}

void install_scripts(WindowRef& ref) {
  webkit_user_content_manager_remove_all_scripts(ref.content);
  if (!ref.secret.empty()) {
    std::string bridge = kBridge;
    bridge.replace(bridge.find("@KEY@"), 5, ref.secret);
    add_script(ref.content, bridge);
  }
  for (const auto& script : ref.init_scripts) add_script(ref.content, script);
}

void install_bridge_script(const std::shared_ptr<WindowRef>& ref) {
  if (!ref->channel) {
    connect_ref(ref->content, (std::string("script-message-received::") + kHandlerName).c_str(),
                G_CALLBACK(on_message), ref);
    webkit_user_content_manager_register_script_message_handler(ref->content, kHandlerName);
    ref->channel = true;
  }
  ref->secret = random_secret();
  install_scripts(*ref);
}

}  // namespace orvane::shell::gtk
