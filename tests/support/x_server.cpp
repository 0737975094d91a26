/*
 * Starts a private X server as a child process: Xvfb with one screen, or Xorg with the dummy
 * driver, a configuration written to a temporary folder, and xrandr to place two monitors side by
 * side. Both paths read the display number the server writes to its standard output through
 * "-displayfd 1". They set display_ only after every step succeeds, and otherwise leave a reason
 * in failure_. The constructor calls stop() when no display was set, so a failed start leaves
 * neither process nor folder behind. The destructor also runs stop().
 */
#include "support/x_server.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "support/files.h"

namespace orvane::test {
namespace {

// Tests tell the server's process apart from the program's by this path.
constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kXorg = "/usr/lib/xorg/Xorg";
constexpr const char* kDummyDriver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";
constexpr const char* kXrandr = "/usr/bin/xrandr";

// One screen wide enough for both monitors.
const char* const kXorgConf = R"(Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3840 1080
  EndSubSection
EndSection
)";

// How long to wait for the server to write its display number.
constexpr auto kReportTimeout = std::chrono::seconds(30);
// Asked to end, the server removes its lock file and socket; one that does not is killed.
constexpr auto kEndGrace = std::chrono::seconds(5);

}  // namespace

TestXServer::TestXServer(const XServerOptions& options) {
  if (options.two_monitors) {
    start_two_monitors();
  } else {
    start_xvfb(options.screen);
  }
  // started() means display_ is set, which each start path does only as its last step.
  if (!started()) stop();
}

TestXServer::~TestXServer() { stop(); }

void TestXServer::start_xvfb(const std::string& screen) {
  // The server writes its display number to its standard output.
  server_ = Child::spawn({.argv = {kXvfb, "-displayfd", "1", "-screen", "0", screen, "-nolisten",
                                   "tcp", "-noreset"},
                          .env = current_environment(),
                          .output = "/dev/null",
                          .stdout_to_pipe = true});
  // An empty answer within kReportTimeout counts as a failed start.
  const std::string number = server_.read_line(kReportTimeout);
  if (number.empty()) {
    failure_ = "Xvfb did not report its display";
    return;
  }
  // A reported "99" becomes the display ":99".
  display_ = ":" + number;
}

void TestXServer::start_two_monitors() {
  // Both checks come before anything is created, so a missing dependency leaves no folder to
  // remove.
  if (::access(kDummyDriver, R_OK) != 0 || ::access(kXrandr, X_OK) != 0) {
    failure_ = "Xorg's dummy driver or xrandr is missing: run scripts/install-deps.sh";
    return;
  }
  // mkdtemp rewrites the trailing XXXXXX in place, so tmpl then holds the new folder's name.
  char tmpl[] = "/tmp/orvane-dual-head-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) {
    failure_ = "cannot make a folder for Xorg";
    return;
  }
  folder_ = tmpl;
  write_text(folder_ / "xorg.conf", kXorgConf);
  std::filesystem::create_directories(folder_ / "xorg.conf.d");
  server_ = Child::spawn(
      {.argv = {kXorg, "-displayfd", "1", "-config", (folder_ / "xorg.conf").string(), "-configdir",
                (folder_ / "xorg.conf.d").string(), "-logfile", (folder_ / "xorg.log").string(),
                "-nolisten", "tcp", "-noreset", "-novtswitch", "-sharevts"},
       .env = current_environment(),
       .output = folder_ / "xorg.out",
       .stdout_to_pipe = true});
  const std::string number = server_.read_line(kReportTimeout);
  if (number.empty()) {
    // Xorg's own log is appended, so the failure says why the server gave no number.
    failure_ = "Xorg did not report its display: " + read_text(folder_ / "xorg.log");
    return;
  }
  // Held locally: display_ stays empty until the xrandr layout has fully succeeded.
  const std::string display = ":" + number;
  // With the constants 1920 and 1080 this gives "1920x1080".
  const std::string mode = std::to_string(kMonitorWidth) + "x" + std::to_string(kMonitorHeight);
  // DUMMY1 is placed at x = kMonitorWidth (1920), to the right of DUMMY0. Together they span the
  // configuration's virtual 3840 by 1080 screen.
  const std::vector<std::vector<std::string>> layout = {
      {kXrandr, "--output", "DUMMY0", "--mode", mode, "--pos", "0x0"},
      {kXrandr, "--addmode", "DUMMY1", mode},
      {kXrandr, "--output", "DUMMY1", "--mode", mode, "--pos", std::to_string(kMonitorWidth) + "x0"},
      // A full query probes the outputs again: until then the server still reports the
      // second one disconnected to clients that ask for the current state only (GDK).
      {kXrandr, "--query"},
  };
  for (const auto& command : layout) {
    if (run_to_end(command, current_environment({{"DISPLAY", display}})) != 0) {
      failure_ = "xrandr failed: " + command[1] + " " + command[2];
      return;
    }
  }
  display_ = display;
}

// The display is cleared first so that started() is false from here on. The Child is then replaced
// with an empty one once it has been terminated.
void TestXServer::stop() {
  display_.clear();
  server_.terminate(kEndGrace);
  server_ = Child();
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of stop() and the destructor.
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  folder_.clear();
}

// An existing DISPLAY is left untouched and counts as success. Otherwise a default single-screen
// Xvfb is started, and setenv overwrites DISPLAY to point at it.
bool own_display_unless_set(std::optional<TestXServer>& server) {
  if (std::getenv("DISPLAY")) return true;
  server.emplace();
  if (!server->started()) return false;
  ::setenv("DISPLAY", server->display().c_str(), 1);
  return true;
}

}  // namespace orvane::test
