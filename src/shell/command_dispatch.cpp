#include "shell/command_dispatch.h"

#include "json/json_text.h"
#include "shell/channel.h"
#include "shell/command.h"
#include "shell/detail/app_core.h"
#include "shell/detail/pending_reply.h"

namespace orvane::shell::detail {

namespace {

std::string settle_script(const Caller& caller, int64_t id, bool ok, const std::string& error) {
  return "(function () { var b = window.__ORVANE_IPC__; if (b) b.settle(" +
         json_string_literal(caller.secret) + ", " + std::to_string(id) + ", " +
         (ok ? "true" : "false") + ", " + (ok ? "null" : json_string_literal(error)) + "); })();";
}

std::string page_of(const CallSite& site) {
  if (site.local) return "an embedded page";
  if (!site.url) return "no page";
  return "a page of " + site.url->origin().serialize();
}

std::string not_found(const std::string& name) { return "command " + name + " not found"; }

// The commands the shell answers itself, once a grant allows them.
bool run_shell_command(const std::shared_ptr<WindowRef>& ref, const std::string& name,
                       const nlohmann::json& args, PendingReply& pending) {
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

}  // namespace

void send_reply(const std::shared_ptr<WindowRef>& ref, const Caller& caller, int64_t id, bool ok,
                const std::string& error) {
  auto deliver = [caller, id, ok, error](const std::shared_ptr<WindowRef>& r) {
    // A reply for a view that is gone, or for a document it no longer shows, has no one to
    // go to. The key in the call also stops a document the view shows before the shell
    // learns of it.
    if (!r || !r->alive() || r->channel.document != caller.document ||
        r->channel.secret != caller.secret)
      return;
    if (caller.reply)
      caller.reply->send(ok, error);
    else
      r->evaluate(settle_script(caller, id, ok, error));
  };
  // Most replies are given on the main thread, while the call is being dispatched: they go
  // out at once rather than after another turn of the loop.
  auto core = ref->core;
  if (core->on_main_thread()) return deliver(ref);
  std::weak_ptr<WindowRef> weak = ref;
  (void)core->run_on_main_thread([weak, deliver] { deliver(weak.lock()); });
}

void dispatch_command(const std::shared_ptr<WindowRef>& ref, Caller caller, int64_t id,
                      const std::string& name, nlohmann::json args) {
  auto pending = std::make_shared<PendingReply>();
  pending->command = name;
  pending->deliver = [ref, caller = std::move(caller), id](bool ok, const std::string& error) {
    send_reply(ref, caller, id, ok, error);
  };

  ChannelState& channel = ref->channel;
  if (channel.call_uri != ref->committed_uri) {
    channel.call_uri = ref->committed_uri;
    auto url = Url::parse(channel.call_uri);
    channel.call_url = url ? std::optional<Url>(std::move(*url)) : std::nullopt;
  }
  CallSite site;
  site.window = ref->label;
  if (channel.call_url) {
    site.local = is_embedded_page_url(*channel.call_url);
    site.url = channel.call_url;
  }
  AppCore& core = *ref->core;
  if (!core.authority().allows(name, site)) {
    pending->send(false, "command " + name + " not allowed on window \"" + ref->label + "\" for " +
                             page_of(site));
    return;
  }
  if (Authority::is_shell_command(name)) {
    if (!run_shell_command(ref, name, args, *pending)) pending->send(false, not_found(name));
    return;
  }
  bool handled = false;
  if (const auto& handler = core.command_handler())
    handled = handler(Command(name, WebView(ref), std::move(args), Responder(pending)));
  if (handled)
    pending->handler_took();
  else
    pending->send(false, not_found(name));
}

}  // namespace orvane::shell::detail
