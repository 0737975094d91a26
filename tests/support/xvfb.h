#pragma once
// An X server of the calling process's own, for tests and benchmarks: Xvfb on a display
// number it picks itself.

#include <sys/types.h>

#include <optional>
#include <string>

namespace orvane::test {

class Xvfb {
 public:
  // Starts Xvfb with one screen of `screen` ("WIDTHxHEIGHTxDEPTH") and waits until it
  // reports its display. The server dies with this process. DISPLAY is left as it is.
  explicit Xvfb(const std::string& screen = "1280x1024x24");
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool started() const { return !display_.empty(); }
  // ":N", empty when the server did not start.
  const std::string& display() const { return display_; }
  // Ends the server and collects it.
  void stop();

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;  // -1 on a kernel without pidfds: the bare number is used then
  std::string display_;
};

// For a program that draws wherever DISPLAY points: when it is unset, `server` gets an Xvfb
// of its own and DISPLAY names it. False when that server did not start.
bool own_display_unless_set(std::optional<Xvfb>& server);

}  // namespace orvane::test
