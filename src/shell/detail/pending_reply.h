#pragma once
// The one reply a page command is owed, shared by its responder and the channel.

#include <functional>
#include <mutex>
#include <string>

namespace orvane::shell::detail {

struct PendingReply {
  std::string command;
  // Hands the reply to the page (posting to the main thread); set by the channel.
  std::function<void(bool ok, const std::string& error)> deliver;

  // Sends the reply unless one was sent; answers whether this call sent it.
  bool send(bool ok, const std::string& error) {
    {
      std::lock_guard lock(mutex);
      if (replied) return false;
      replied = true;
    }
    if (deliver) deliver(ok, error);
    return true;
  }

  // The handler has returned having taken the command: a responder dropped from now on
  // without a reply answers with an error.
  void handler_took() {
    bool dropped;
    {
      std::lock_guard lock(mutex);
      handler_returned = true;
      dropped = released && !replied;
    }
    if (dropped) send(false, dropped_text());
  }

  // The responder is gone.
  void release() {
    bool dropped;
    {
      std::lock_guard lock(mutex);
      released = true;
      dropped = handler_returned && !replied;
    }
    if (dropped) send(false, dropped_text());
  }

  std::string dropped_text() const { return "command " + command + " ended without a reply"; }

  std::mutex mutex;
  bool replied = false;
  bool released = false;
  bool handler_returned = false;
};

}  // namespace orvane::shell::detail
