/*
 * Runs a two-monitor test X server with openbox as its window manager, and reads back the windows
 * openbox manages. The constructor checks that the server started and opens its own X connection.
 * It gives openbox private HOME and XDG folders under a temporary directory, starts it, and waits
 * until the root window carries _NET_SUPPORTING_WM_CHECK. Any step that fails is reported with
 * ADD_FAILURE and the constructor returns early. clients() lists _NET_CLIENT_LIST, measures each
 * window by the openbox frame around it, and reads maximization from _NET_WM_STATE.
 */
#include "dual_head.h"

// GoogleTest first: the X headers define macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>

#include "sandbox.h"
#include "xserver.h"

namespace e2e {
namespace {

constexpr int kWidth = orvane::test::TestXServer::kMonitorWidth;
constexpr int kHeight = orvane::test::TestXServer::kMonitorHeight;

// Installed for the whole process before the connection opens. Errors such as a window
// disappearing between listing and querying are then ignored instead of ending the test program.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

std::vector<unsigned long> window_list(Display* dpy, Window w, const char* property, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  // Asks for at most 1024 items of the given type. Format-32 items arrive from Xlib as longs,
  // hence unsigned long. A failed call, an absent property or another format all yield an empty
  // list.
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, property, False), 0, 1024, False, type, &actual,
                         &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* values = reinterpret_cast<unsigned long*>(data);
    out.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return out;
}

// The outermost window below the root that holds `w`: the window manager's frame.
Window frame_of(Display* dpy, Window w) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  for (;;) {
    // Climbs until the parent is the root. If a query fails, for example because the window is
    // gone, the window reached so far is returned.
    if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) return w;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

}  // namespace

DualHead::DualHead() {
  if (!server_.started()) {
    ADD_FAILURE() << server_.failure();
    return;
  }
  if (::access("/usr/bin/openbox", X_OK) != 0) {
    ADD_FAILURE() << "openbox is missing: run scripts/install-deps.sh";
    return;
  }
  char tmpl[] = "/tmp/orvane-dual-head-wm-XXXXXX";
  dir_ = ::mkdtemp(tmpl);
  auto env = current_environment();
  env["DISPLAY"] = display();

  XSetErrorHandler(ignore_x_errors);
  connection_ = XOpenDisplay(display().c_str());
  if (connection_ == nullptr) {
    ADD_FAILURE() << "cannot open display " << display();
    return;
  }
  // The window manager keeps its files in a folder of its own.
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
    const auto folder = dir_ / "wm" / name;
    std::filesystem::create_directories(folder);
    env[name] = folder.string();
  }
  SpawnOptions wm;
  wm.argv = {"/usr/bin/openbox", "--sm-disable"};
  wm.env = env;
  wm.output = dir_ / "openbox.out";
  window_manager_ = Child::spawn(wm);
  if (!wait_for_window_manager()) ADD_FAILURE() << "openbox did not come up";
}

DualHead::~DualHead() {
  disconnect();
  window_manager_.kill();
  server_.stop();
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

void DualHead::disconnect() {
  if (connection_ != nullptr) XCloseDisplay(connection_);
  connection_ = nullptr;
}

bool DualHead::wait_for_window_manager() {
  // Polls every kLookEvery for up to 30 seconds. A non-empty check property means openbox has
  // taken over the root.
  return wait_until([&] {
    const auto check = window_list(connection_, DefaultRootWindow(connection_),
                                   "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return !check.empty();
  }, std::chrono::seconds(30), kLookEvery);
}

std::vector<Rect> DualHead::monitors() const {
  // Fixed geometry: the left monitor starts at the origin and the right one at x = kWidth. Both
  // are kWidth by kHeight.
  return {{0, 0, kWidth, kHeight}, {kWidth, 0, kWidth, kHeight}};
}

std::vector<ClientWindow> DualHead::clients() {
  std::vector<ClientWindow> found;
  if (connection_ == nullptr) return found;
  const Window root = DefaultRootWindow(connection_);
  const Atom horizontal = XInternAtom(connection_, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  const Atom vertical = XInternAtom(connection_, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  for (const unsigned long id : window_list(connection_, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
    ClientWindow client;
    client.id = id;
    client.title = window_title(connection_, id);
    const Window frame = frame_of(connection_, id);
    XWindowAttributes attributes{};
    // Windows whose frame can no longer be queried are left out of the list.
    if (!XGetWindowAttributes(connection_, frame, &attributes)) continue;
    // The border is added on both sides, so 800x600 with border 1 gives 802x602. The position is
    // relative to the frame's parent, which frame_of made the root.
    client.frame = {attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                    attributes.height + 2 * attributes.border_width};
    const auto state = window_list(connection_, id, "_NET_WM_STATE", XA_ATOM);
    const auto has = [&](Atom a) { return std::find(state.begin(), state.end(), a) != state.end(); };
    // Maximized in only one direction counts as not maximized.
    client.maximized = has(horizontal) && has(vertical);
    found.push_back(client);
  }
  return found;
}

std::optional<ClientWindow> DualHead::find(const std::string& title) {
  // Returns the first window with exactly this title; clients() is re-read on every call.
  for (auto& c : clients())
    if (c.title == title) return c;
  return std::nullopt;
}

}  // namespace e2e
