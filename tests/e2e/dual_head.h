#pragma once
// Two monitors for real: the X server of two monitors side by side (support/x_server.h) and
// a window manager (openbox), so that moves and maximizing happen as on a desktop.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child.h"
#include "support/x_server.h"

struct _XDisplay;

namespace e2e {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool contains(const Rect& other) const {
    return other.x >= x && other.y >= y && other.x + other.width <= x + width &&
           other.y + other.height <= y + height;
  }
};

// A window the window manager manages.
struct ClientWindow {
  unsigned long id = 0;
  std::string title;
  Rect frame;  // on the root window, with the window manager's decoration
  bool maximized = false;  // both ways
};

class DualHead {
 public:
  // Starts the server and the window manager; fails the test when either does not come up.
  DualHead();
  ~DualHead();
  DualHead(const DualHead&) = delete;
  DualHead& operator=(const DualHead&) = delete;

  const std::string& display() const { return server_.display(); }
  // The two monitors, left first.
  std::vector<Rect> monitors() const;
  std::vector<ClientWindow> clients();
  std::optional<ClientWindow> find(const std::string& title);
  void disconnect();

 private:
  bool wait_for_window_manager();

  std::filesystem::path dir_;  // the window manager's files
  orvane::test::TestXServer server_{{.two_monitors = true}};
  Child window_manager_;
  _XDisplay* connection_ = nullptr;
};

}  // namespace e2e
