#pragma once
// A private X server per test, and what the tests look at and do on it.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "child.h"
#include "support/x_server.h"

struct _XDisplay;

namespace e2e {

// A window's title: its _NET_WM_NAME, else its WM_NAME; "" when it has neither.
std::string window_title(_XDisplay* display, unsigned long window);

struct TopWindow {
  unsigned long id = 0;
  std::string title;
};

class XServer {
 public:
  // Starts Xvfb on a display number it picks itself; fails the test when it cannot.
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return server_.display(); }  // ":N"

  // The shown top-level windows with their titles.
  std::vector<TopWindow> windows();
  std::optional<TopWindow> find(const std::string& title);
  int count(const std::string& title);
  // Asks the window to close, as a window manager's close button does.
  void request_close(const TopWindow& window);
  // Presses a key combination ("ctrl+shift+s") through the XTEST extension.
  void press(const std::string& keys);
  // Gives the window the keyboard focus (no window manager does it here) and clicks at the
  // point (x, y) of the window.
  void click(const TopWindow& window, int x, int y);
  // Types `text` key by key through the XTEST extension, as a person would.
  void type(const std::string& text);
  // The widest run, in pixels, from the first to the last red pixel of one pixel row of the
  // window: how much red text (an error line) the window shows.
  int red_width(const TopWindow& window);
  // Closes this test's connection (before the server goes away).
  void disconnect();

 private:
  orvane::test::TestXServer server_{{.screen = "1920x1080x24"}};
  _XDisplay* connection_ = nullptr;
};

}  // namespace e2e
