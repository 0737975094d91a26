// The page-to-host command channel: the page-side bridge, its messages and their replies.

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "shell/detail/pending_reply.h"
#include "shell/gtk/core.h"

namespace orvane::shell::gtk {

void install_bridge(WindowRef& ref);

namespace {

constexpr const char* kHandlerName = "orvane";

// Every frame can post to the message handler, so a message counts only when it carries the
// key of the document's own bridge (in a closure no page script can read); the key is new for
// every document. The key goes first in the posted array, so that the shell reads it before
// anything else. Before any page script runs, the bridge reports its key (call id 0): which
// script a document got is known only to the document. The bridge keeps its own references to what
// it uses, so a page that replaces JSON, Promise or String later changes nothing. The view only
// injects it into pages of the granted hosts, whatever their port, so it checks the port itself
// before the page's own scripts run.
constexpr const char* kBridge = R"JS((function () {
  "use strict";
  var origins = @ORIGINS@;
  if (origins && origins.indexOf(location.protocol + "//" + location.host) < 0) return;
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
      var message;
      try {
        var argsText = stringify(args === undefined ? null : args);
        if (argsText === undefined) argsText = "null";
        message = [key, id, toText(command), argsText];
      } catch (e) {
        reject(toText(e));
        return;
      }
      pending[id] = [resolve, reject];
      post(message);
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
  post([key, 0]);
})();)JS";

// Far above what any command needs (a pairing record is at most 8192 bytes).
constexpr std::size_t kMaxMessage = 1024 * 1024;
constexpr std::size_t kKeyLength = 32;
// Keys handed out for navigations whose documents have not reported yet (frames navigate too).
constexpr std::size_t kMaxIssued = 16;

std::string json_text(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool same_key(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0 && !a.empty();
}

// `allow` null: every page of the top frame.
// Answers the script, with a reference of the caller's.
WebKitUserScript* add_script(WebKitUserContentManager* content, const std::string& source,
                             const std::vector<std::string>* allow) {
  std::vector<const gchar*> list;
  if (allow) {
    for (const auto& pattern : *allow) list.push_back(pattern.c_str());
    list.push_back(nullptr);
  }
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow ? list.data() : nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  return script;
}

std::string page_of(const CallSite& site) {
  if (site.local) return "an embedded page";
  if (!site.url) return "no page";
  return "a page of " + site.url->origin().serialize();
}

// The document that made a call: the view's count of committed documents and that
// document's key.
struct Caller {
  uint64_t document = 0;
  std::string secret;
};

void send_reply(const std::shared_ptr<WindowRef>& ref, const Caller& caller, int64_t id, bool ok,
                const std::string& error) {
  std::weak_ptr<WindowRef> weak = ref;
  auto core = ref->core;
  (void)core->run_on_main_thread([weak, caller, id, ok, error] {
    auto r = weak.lock();
    // A reply for a view that is gone, or for a document it no longer shows, has no one to
    // go to. The key in the call also stops a document the view shows before the shell
    // learns of it.
    if (!r || !r->view || r->document != caller.document || r->secret != caller.secret) return;
    std::string script = "(function () { var b = window.__ORVANE_IPC__; if (b) b.settle(" +
                         json_text(caller.secret) + ", " + std::to_string(id) + ", " +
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
  pending->deliver = [ref, caller = Caller{ref->document, ref->secret}, id](
                         bool ok, const std::string& error) {
    send_reply(ref, caller, id, ok, error);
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

// Owns one reference to a JSC value.
struct Held {
  JSCValue* value;
  explicit Held(JSCValue* v) : value(v) {}
  ~Held() {
    if (value) g_object_unref(value);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// The length of a string value in UTF-16 code units, read without converting the string.
std::size_t string_length(JSCValue* value) {
  Held length(jsc_value_object_get_property(value, "length"));
  if (!jsc_value_is_number(length.value)) return 0;
  double n = jsc_value_to_double(length.value);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::string string_of(JSCValue* value) {
  gchar* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

void issue_key(WindowRef& ref) {
  if (ref.issued.size() >= kMaxIssued) ref.issued.erase(ref.issued.begin());
  ref.issued.push_back(random_secret());
  install_bridge(ref);
}

// The shown document's bridge reports the key it got. Only a key handed out and not reported
// before counts; older ones can come to no later document.
void bind_document_key(WindowRef& ref, const std::string& key) {
  auto it = std::find_if(ref.issued.begin(), ref.issued.end(),
                         [&](const std::string& k) { return same_key(k, key); });
  if (it == ref.issued.end()) return;
  ref.secret = key;
  ref.issued.erase(ref.issued.begin(), it + 1);
  if (ref.issued.empty()) issue_key(ref);
}

// A navigation's document is created only after this answer, which WebKit sends after the
// scripts installed here, so the document gets a key that no other document got.
gboolean on_navigation_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType type,
                              gpointer data) {
  auto ref = ref_of(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && ref->view && !ref->issued.empty())
    issue_key(*ref);
  return FALSE;  // the decision is the navigation hook's
}

// A message is [key, id, command, arguments as JSON text], or [key, 0] when a bridge reports
// its key. Anything else, and anything without the current document's key, is dropped
// unread: nothing but the key's bytes and the id is looked at before the key has matched. Every
// UTF-16 unit takes at least one byte in UTF-8, so the lengths bound the message before it is
// converted.
void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto ref = ref_of(data);
  if (!ref->view || (ref->secret.empty() && ref->issued.empty())) return;
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_array(message)) return;
  std::string key;
  {
    Held value(jsc_value_object_get_property_at_index(message, 0));
    if (!jsc_value_is_string(value.value) || string_length(value.value) != kKeyLength) return;
    key = string_of(value.value);
  }
  Held id_value(jsc_value_object_get_property_at_index(message, 1));
  if (!jsc_value_is_number(id_value.value)) return;
  double id_number = jsc_value_to_double(id_value.value);
  if (id_number == 0) return bind_document_key(*ref, key);
  if (!same_key(key, ref->secret)) return;
  Held cmd_value(jsc_value_object_get_property_at_index(message, 2));
  Held args_value(jsc_value_object_get_property_at_index(message, 3));
  if (!jsc_value_is_string(cmd_value.value) || !jsc_value_is_string(args_value.value)) return;
  if (!(id_number >= 1 && id_number <= 9007199254740991.0) ||
      id_number != static_cast<double>(static_cast<int64_t>(id_number)))
    return;
  auto id = static_cast<int64_t>(id_number);
  Caller caller{ref->document, ref->secret};

  std::size_t cmd_length = string_length(cmd_value.value);
  std::size_t args_length = string_length(args_value.value);
  auto refuse_size = [&](const std::string& command) {
    send_reply(ref, caller, id, false,
               "command " + command + " refused: its message is larger than the limit of " +
                   std::to_string(kMaxMessage) + " bytes (1 MiB)");
  };
  if (cmd_length > kMaxMessage)
    return refuse_size("(a name of " + std::to_string(cmd_length) + " characters)");
  std::string cmd = string_of(cmd_value.value);
  if (cmd.size() + args_length > kMaxMessage) return refuse_size(cmd);
  std::string args_text = string_of(args_value.value);
  if (cmd.size() + args_text.size() > kMaxMessage) return refuse_size(cmd);
  auto args = nlohmann::json::parse(args_text, nullptr, false);
  if (args.is_discarded())
    return send_reply(ref, caller, id, false,
                      "command " + cmd + ": its arguments are no JSON text");
  dispatch(ref, id, cmd, std::move(args));
}

}  // namespace

std::string random_secret() {
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  unsigned char bytes[kKeyLength / 2];
  randombytes_buf(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  sodium_memzero(bytes, sizeof bytes);
  return out;
}

// Replaces the bridge script alone, the new one added before the old one goes: a document
// created in between still gets a bridge (the second one it runs finds the first in place
// and reports nothing), and the init scripts are never out of place.
void install_bridge(WindowRef& ref) {
  WebKitUserScript* old = std::exchange(ref.bridge_script, nullptr);
  auto origins = ref.core->authority().bridge_origins(ref.label);
  // An empty allow-list would let WebKit inject into every page.
  if (!ref.issued.empty() && (!origins || !origins->empty())) {
    std::string bridge = kBridge;
    // WebKit's patterns name a scheme and a host, never a port.
    std::vector<std::string> hosts;
    nlohmann::json texts = nlohmann::json::array();
    if (origins)
      for (const auto& origin : *origins) {
        hosts.push_back(origin.scheme + "://" + origin.host + "/*");
        texts.push_back(origin.serialize());
      }
    bridge.replace(bridge.find("@ORIGINS@"), 9, origins ? texts.dump() : "null");
    bridge.replace(bridge.find("@KEY@"), 5, ref.issued.back());
    ref.bridge_script = add_script(ref.content, bridge, origins ? &hosts : nullptr);
  }
  if (old) {
    webkit_user_content_manager_remove_script(ref.content, old);
    webkit_user_script_unref(old);
  }
}

void install_init_scripts(WindowRef& ref) {
  for (const auto& script : ref.init_scripts)
    webkit_user_script_unref(add_script(ref.content, script, nullptr));
}

void install_bridge_script(const std::shared_ptr<WindowRef>& ref) {
  if (!ref->channel) {
    connect_ref(ref->content, (std::string("script-message-received::") + kHandlerName).c_str(),
                G_CALLBACK(on_message), ref);
    webkit_user_content_manager_register_script_message_handler(ref->content, kHandlerName);
    ref->channel = true;
  }
  if (ref->issued.empty())
    issue_key(*ref);
  else
    install_bridge(*ref);
}

void connect_bridge_keys(const std::shared_ptr<WindowRef>& ref) {
  connect_ref(ref->view, "decide-policy", G_CALLBACK(on_navigation_policy), ref);
}

void bridge_document_committed(WindowRef& ref) {
  ++ref.document;
  ref.secret.clear();
}

}  // namespace orvane::shell::gtk
