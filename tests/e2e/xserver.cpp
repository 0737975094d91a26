/*
 * Connects to a private Xvfb server for one test and lets the test see and drive it. The
 * constructor installs an error handler, then opens one connection that the window queries,
 * request_close and red_width share; disconnect and the destructor close it before the server
 * stops. Window lists are read fresh on each call, and keyboard and mouse input goes through
 * xdotool processes pointed at this display.
 */
#include "xserver.h"

// GoogleTest first: the X headers define macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

namespace e2e {
namespace {

// Windows vanish while they are looked at; that is no failure of the test.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::string window_title(Display* dpy, unsigned long w) {
  // _NET_WM_NAME is asked for as UTF8_STRING, up to 4096 32-bit units; a title of another type, or
  // none at all, falls back to WM_NAME through XFetchName.
  const Atom net_wm_name = XInternAtom(dpy, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(dpy, w, net_wm_name, 0, 4096, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && type == utf8) {
    title.assign(reinterpret_cast<char*>(data), count);
  } else {
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name != nullptr) {
      title = name;
      XFree(name);
    }
  }
  if (data != nullptr) XFree(data);
  return title;
}

XServer::XServer() {
  if (!server_.started()) {
    ADD_FAILURE() << server_.failure();
    return;
  }
  // Set before connecting because Xlib's default handler exits the process on an error such as
  // BadWindow, which a window closing during windows() or red_width would raise.
  XSetErrorHandler(ignore_x_errors);
  connection_ = XOpenDisplay(display().c_str());
  if (connection_ == nullptr) ADD_FAILURE() << "cannot open display " << display();
}

XServer::~XServer() {
  // The connection closes while its server is still running.
  disconnect();
  server_.stop();
}

void XServer::disconnect() {
  if (connection_ != nullptr) XCloseDisplay(connection_);
  connection_ = nullptr;
}

std::vector<TopWindow> XServer::windows() {
  std::vector<TopWindow> found;
  if (connection_ == nullptr) return found;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // With no window manager, top-level windows are direct children of the root, so one XQueryTree
  // level is enough; they come bottom to top in stacking order.
  if (!XQueryTree(connection_, DefaultRootWindow(connection_), &root, &parent, &children, &count))
    return found;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(connection_, children[i], &attributes)) continue;
    // Override-redirect windows, such as menus and tooltips, are left out with unviewable ones.
    if (attributes.map_state != IsViewable || attributes.override_redirect) continue;
    found.push_back({children[i], window_title(connection_, children[i])});
  }
  if (children != nullptr) XFree(children);
  return found;
}

std::optional<TopWindow> XServer::find(const std::string& title) {
  for (auto& w : windows())
    if (w.title == title) return w;
  return std::nullopt;
}

int XServer::count(const std::string& title) {
  int n = 0;
  for (auto& w : windows())
    if (w.title == title) ++n;
  return n;
}

void XServer::request_close(const TopWindow& window) {
  if (connection_ == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window.id;
  event.xclient.message_type = XInternAtom(connection_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // An empty event mask delivers the event to the window's own client; XFlush sends it now instead
  // of leaving it in the output buffer.
  XSendEvent(connection_, window.id, False, NoEventMask, &event);
  XFlush(connection_);
}

void XServer::press(const std::string& keys) {
  auto env = current_environment();
  env["DISPLAY"] = display();
  EXPECT_EQ(run_to_end({"/usr/bin/xdotool", "key", keys}, env), 0) << "xdotool key " << keys;
}

void XServer::click(const TopWindow& window, int x, int y) {
  auto env = current_environment();
  env["DISPLAY"] = display();
  const std::string id = std::to_string(window.id);
  // Focus first, since nothing gives it on a click here; mousemove --window takes x and y relative
  // to the window's corner.
  EXPECT_EQ(run_to_end({"/usr/bin/xdotool", "windowfocus", id}, env), 0);
  EXPECT_EQ(run_to_end({"/usr/bin/xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y),
                        "click", "1"},
                       env),
            0);
}

void XServer::type(const std::string& text) {
  auto env = current_environment();
  env["DISPLAY"] = display();
  EXPECT_EQ(run_to_end({"/usr/bin/xdotool", "type", "--delay", "40", "--", text}, env), 0)
      << "xdotool type " << text;
}

int XServer::red_width(const TopWindow& window) {
  if (connection_ == nullptr) return 0;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(connection_, window.id, &attributes)) return 0;
  XImage* image = XGetImage(connection_, window.id, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  int widest = 0;
  for (int y = 0; y < image->height; ++y) {
    int first = -1, last = -1;
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // The shifts take red from bits 16–23 and green from bits 8–15, matching the 24-bit screen
      // this server is started with.
      const int r = static_cast<int>((pixel & image->red_mask) >> 16);
      const int g = static_cast<int>((pixel & image->green_mask) >> 8);
      const int b = static_cast<int>(pixel & image->blue_mask);
      if (r > 160 && g < 90 && b < 90) {
        if (first < 0) first = x;
        last = x;
      }
    }
    // The span counts the gaps, too: red at x=10 and x=49 gives 49-10+1 = 40.
    if (first >= 0) widest = std::max(widest, last - first + 1);
  }
  XDestroyImage(image);
  return widest;
}

}  // namespace e2e
