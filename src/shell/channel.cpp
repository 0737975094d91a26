#include "shell/channel.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "shell/bridge_script.h"
#include "shell/channel_key.h"
#include "shell/command_args.h"
#include "shell/command_dispatch.h"
#include "shell/detail/app_core.h"

namespace orvane::shell::detail {

namespace {

// Far above what any command needs (a pairing record is at most 8192 bytes).
constexpr std::size_t kMaxMessage = 1024 * 1024;
// Keys handed out for navigations whose documents have not reported yet (frames navigate too).
constexpr std::size_t kMaxIssued = 16;

// Replaces the bridge script alone, the new one added before the old one goes: a document
// created in between still gets a bridge (the second one it runs finds the first in place
// and reports nothing), and the init scripts are never out of place.
void install_bridge(WindowRef& ref) {
  std::unique_ptr<UserScript> old = std::move(ref.channel.bridge);
  auto origins = ref.core->authority().bridge_origins(ref.label);
  // An empty allow-list would let the view inject into every page.
  if (!ref.channel.issued.empty() && (!origins || !origins->empty())) {
    BridgeScript bridge =
        bridge_script(origins, ref.channel.issued.back(), ref.message_poster(kChannelHandler));
    ref.channel.bridge = ref.add_user_script(bridge.source, bridge.hosts ? &*bridge.hosts : nullptr);
  }
  if (old) ref.remove_user_script(*old);
}

void issue_key(WindowRef& ref) {
  auto& issued = ref.channel.issued;
  if (issued.size() >= kMaxIssued) issued.erase(issued.begin());
  issued.push_back(new_channel_key());
  install_bridge(ref);
}

// The shown document's bridge reports the key it got. Only a key handed out and not reported
// before counts; older ones can come to no later document.
void bind_document_key(WindowRef& ref, const std::string& key) {
  auto& issued = ref.channel.issued;
  auto it = std::find_if(issued.begin(), issued.end(),
                         [&](const std::string& k) { return same_key(k, key); });
  if (it == issued.end()) return;
  ref.channel.secret = key;
  issued.erase(issued.begin(), it + 1);
  if (issued.empty()) issue_key(ref);
}

}  // namespace

void install_init_scripts(WindowRef& ref) {
  for (const auto& script : ref.init_scripts) (void)ref.add_user_script(script, nullptr);
}

void install_bridge_script(const std::shared_ptr<WindowRef>& ref) {
  if (!ref->channel.handler) {
    ref->register_message_handler(kChannelHandler);
    ref->channel.handler = true;
  }
  if (ref->channel.issued.empty())
    issue_key(*ref);
  else
    install_bridge(*ref);
}

void bridge_navigation_starts(WindowRef& ref) {
  if (ref.alive() && !ref.channel.issued.empty()) issue_key(ref);
}

void bridge_document_committed(WindowRef& ref) {
  ++ref.channel.document;
  ref.channel.secret.clear();
}

// A message is [key, id, command, arguments as JSON text], or [key, 0] when a bridge reports
// its key. Anything else, and anything without the current document's key, is dropped
// unread: nothing but the key's bytes and the id is looked at before the key has matched. Every
// UTF-16 unit takes at least one byte in UTF-8, so the lengths bound the message before it is
// converted.
void channel_message(const std::shared_ptr<WindowRef>& ref, const ChannelMessage& message) {
  const ChannelState& channel = ref->channel;
  if (!ref->alive() || (channel.secret.empty() && channel.issued.empty())) return;
  if (!message.is_array()) return;
  if (message.string_length(0) != kChannelKeyLength) return;
  const std::string key = message.text(0);
  const auto id_number = message.number(1);
  if (!id_number) return;
  if (*id_number == 0) return bind_document_key(*ref, key);
  if (!same_key(key, channel.secret)) return;
  const auto cmd_length = message.string_length(2);
  const auto args_length = message.string_length(3);
  if (!cmd_length || !args_length) return;
  if (!(*id_number >= 1 && *id_number <= 9007199254740991.0) ||
      *id_number != static_cast<double>(static_cast<int64_t>(*id_number)))
    return;
  const auto id = static_cast<int64_t>(*id_number);
  const Caller caller{channel.document, channel.secret, message.reply()};

  auto refuse_size = [&](const std::string& command) {
    send_reply(ref, caller, id, false,
               "command " + command + " refused: its message is larger than the limit of " +
                   std::to_string(kMaxMessage) + " bytes (1 MiB)");
  };
  if (*cmd_length > kMaxMessage)
    return refuse_size("(a name of " + std::to_string(*cmd_length) + " characters)");
  std::string cmd = message.text(2);
  if (cmd.size() + *args_length > kMaxMessage) return refuse_size(cmd);
  std::string args_text = message.text(3);
  if (cmd.size() + args_text.size() > kMaxMessage) return refuse_size(cmd);
  auto args = parse_command_args(args_text);
  if (args.is_discarded())
    return send_reply(ref, caller, id, false,
                      "command " + cmd + ": its arguments are no JSON text");
  dispatch_command(ref, caller, id, cmd, std::move(args));
}

}  // namespace orvane::shell::detail
