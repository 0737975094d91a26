#pragma once
// A checked page command on its way: the permission check, the shell's own commands, the
// program's handler, and the reply to the document that asked.

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/detail/window_ref.h"

namespace orvane::shell::detail {

class ChannelReply;

// The document that made a call: the view's count of committed documents and that
// document's key, and the call's own way back when the back end has one.
struct Caller {
  uint64_t document = 0;
  std::string secret;
  std::shared_ptr<ChannelReply> reply;
};

// Settles call `id` of `caller` in the page, if the view still shows that document.
void send_reply(const std::shared_ptr<WindowRef>& ref, const Caller& caller, int64_t id, bool ok,
                const std::string& error);

// Runs command `name` for the shown document of `ref`, whose key the message carried.
void dispatch_command(const std::shared_ptr<WindowRef>& ref, Caller caller, int64_t id,
                      const std::string& name, nlohmann::json args);

}  // namespace orvane::shell::detail
