#pragma once
// An X server of the calling process's own, for tests and benchmarks, on a display number it
// picks itself: Xvfb with one screen, or Xorg with two monitors.

#include <filesystem>
#include <optional>
#include <string>

#include "support/child.h"

namespace orvane::test {

struct XServerOptions {
  // Xvfb's one screen, "WIDTHxHEIGHTxDEPTH".
  std::string screen = "1280x1024x24";
  // Two monitors of kMonitorWidth x kMonitorHeight side by side, the first at the left: Xorg
  // with the dummy video driver laid out by xrandr, as Xvfb offers one monitor only.
  bool two_monitors = false;
};

class TestXServer {
 public:
  static constexpr int kMonitorWidth = 1920;
  static constexpr int kMonitorHeight = 1080;

  // Starts the server and waits until it reports its display. The server dies with this
  // process. DISPLAY is left as it is.
  explicit TestXServer(const XServerOptions& options = {});
  ~TestXServer();
  TestXServer(const TestXServer&) = delete;
  TestXServer& operator=(const TestXServer&) = delete;

  bool started() const { return !display_.empty(); }
  // ":N", empty when the server did not start.
  const std::string& display() const { return display_; }
  // Why the server did not start; empty when it did.
  const std::string& failure() const { return failure_; }
  // Ends the server and collects it.
  void stop();

 private:
  void start_xvfb(const std::string& screen);
  void start_two_monitors();

  Child server_;
  std::filesystem::path folder_;  // Xorg's configuration and log
  std::string display_;
  std::string failure_;
};

// For a program that draws wherever DISPLAY points: when it is unset, `server` gets an X
// server of its own and DISPLAY names it. False when that server did not start.
bool own_display_unless_set(std::optional<TestXServer>& server);

}  // namespace orvane::test
