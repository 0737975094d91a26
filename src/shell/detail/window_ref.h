#pragma once
// The record behind a window handle: what every back end keeps alike, and the operations each
// back end performs on its own window and web view.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/url.h"
#include "shell/geometry.h"
#include "shell/window.h"

namespace orvane::shell::detail {

class AppCore;

// The user name and password that a window's address carried, for its origin's HTTP
// authentication (already percent-decoded).
struct SiteCredentials {
  Origin origin;
  std::string user;
  std::string password;
};

struct ViewHooks {
  NavigationHook navigation;
  NewWindowHook new_window;
  DownloadHook download;
  DocumentTitleHook title;
};

// A script the back end installed in a web view; dropping the handle leaves it installed.
class UserScript {
 public:
  virtual ~UserScript() = default;
};

// The page-side bridge's keys. A document's bridge reports its key first; `secret` is the
// key of the shown document, empty until that report. `issued` holds the keys handed out
// that no document has reported yet, the installed one last; empty while the view has no
// bridge.
struct ChannelState {
  std::string secret;
  std::vector<std::string> issued;
  uint64_t document = 0;  // documents committed so far; a reply goes only to the one that asked
  bool handler = false;   // the message handler is registered
  std::unique_ptr<UserScript> bridge;  // the installed bridge
  // The committed address as the last call saw it, and its parse, kept for the next calls.
  std::string call_uri;
  std::optional<Url> call_url;
};

// One window and its web view. Everything but `label` and `core` belongs to the main thread,
// and so do the operations, which a caller makes only while the window is `alive()`.
struct WindowRef {
  WindowRef() = default;
  WindowRef(const WindowRef&) = delete;
  WindowRef& operator=(const WindowRef&) = delete;
  virtual ~WindowRef() = default;

  std::string label;
  std::shared_ptr<AppCore> core;

  std::shared_ptr<EnvironmentRef> environment;
  ViewHooks hooks;
  std::vector<std::string> init_scripts;
  std::optional<SiteCredentials> credentials;
  ChannelState channel;
  std::string committed_uri;
  std::vector<WindowEventListener> listeners;
  std::optional<PhysicalPosition> last_position;
  std::optional<PhysicalSize> last_size;
  double last_scale = 0;

  // false once the window is destroyed.
  virtual bool alive() const = 0;

  virtual void show() = 0;
  virtual void close() = 0;
  virtual void maximize() = 0;
  virtual void move(PhysicalPosition position) = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void set_fullscreen(bool fullscreen) = 0;

  // Evaluates `script` in the top frame's page, fire and forget.
  virtual void evaluate(const std::string& script) = 0;
  virtual void load(const std::string& uri) = 0;
  // A script run at document start in the top frame of the pages of `hosts` (patterns
  // "scheme://host/*"), or of every page when `hosts` is null; installed from the next
  // document on.
  virtual std::unique_ptr<UserScript> add_user_script(const std::string& source,
                                                      const std::vector<std::string>* hosts) = 0;
  virtual void remove_user_script(const UserScript& script) = 0;
  // Lets the pages post to the handler `name`; their messages go to the channel.
  virtual void register_message_handler(const char* name) = 0;
  // A script expression that gives the function a page posts to the handler `name` with, or
  // null where the page has none; the bridge evaluates it before any page script runs. The
  // function gives the promise of the answer when the back end answers messages itself
  // (ChannelMessage::reply), and undefined otherwise.
  virtual std::string message_poster(const char* name) const = 0;
};

}  // namespace orvane::shell::detail
