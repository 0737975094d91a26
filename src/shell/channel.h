#pragma once
// The page-to-host command channel, the same on every back end: the bridge's keys, the checks
// of a posted message and its dispatch. The back end turns a native message into a
// `ChannelMessage` and hands it over with the calling view's record.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "shell/detail/window_ref.h"

namespace orvane::shell::detail {

// The way back to the document that posted one message, where the back end has one.
class ChannelReply {
 public:
  virtual ~ChannelReply() = default;
  // Answers the message: null when `ok`, else `error` as a string. Main thread only, once;
  // a reply dropped unsent answers nothing the bridge takes.
  virtual void send(bool ok, const std::string& error) = 0;
};

// The read side of one posted message, over the back end's own value. Nothing is converted
// before the channel asks for it.
class ChannelMessage {
 public:
  virtual ~ChannelMessage() = default;
  virtual bool is_array() const = 0;
  // The element at `index` when it is a string: its length in UTF-16 code units (0 when
  // that cannot be read), read without converting the string.
  virtual std::optional<std::size_t> string_length(std::size_t index) const = 0;
  // The element at `index` when it is a number.
  virtual std::optional<double> number(std::size_t index) const = 0;
  // The element at `index`, a string, as UTF-8.
  virtual std::string text(std::size_t index) const = 0;
  // The message's own way back; none: the reply is a script evaluated in the page.
  virtual std::shared_ptr<ChannelReply> reply() const { return nullptr; }
};

// A message posted to the channel's handler by a page of the view of `ref`.
void channel_message(const std::shared_ptr<WindowRef>& ref, const ChannelMessage& message);

// Gives the view a bridge (a key for its next document unless it has one) for the pages its
// grants name, replacing the bridge it had; the message handler is registered once.
void install_bridge_script(const std::shared_ptr<WindowRef>& ref);
// The window's init scripts, once, when its web view is made.
void install_init_scripts(WindowRef& ref);
// A top-level navigation is about to be answered: the document it may bring gets a fresh
// key. Called before the navigation hook, since the document is made after the answer.
void bridge_navigation_starts(WindowRef& ref);
// A new document is shown: no call counts until its bridge has reported its key.
void bridge_document_committed(WindowRef& ref);

}  // namespace orvane::shell::detail
