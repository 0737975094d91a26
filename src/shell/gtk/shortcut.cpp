// The global-shortcut facility over X11 passive key grabs on the root window.

#include <map>

#include "shell/app.h"
#include "shell/detail/main_thread.h"
#include "shell/shortcut.h"

// After our own headers: Xlib defines macros (Status, None, True...) that would clash.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#undef Status

namespace orvane::shell {

namespace {

// One registered shortcut. The keycode and modifier mask are resolved once, when the shortcut is
// grabbed. `pressed` records that a press was delivered, so the matching release is reported even
// if the modifiers were let go first.
struct Grab {
  Accelerator accelerator;
  KeyCode keycode = 0;
  unsigned int modifiers = 0;
  ShortcutHandler handler;
  bool pressed = false;
};

// Maps an accelerator key name to its X keysym name. A listed name is translated ("PageUp" →
// "Prior"), a single capital letter is lowered ("A" → "a"), and anything else is passed through
// unchanged.
std::string keysym_name(const std::string& key) {
  static const std::map<std::string, std::string> names = {{"Space", "space"},
                                                           {"Tab", "Tab"},
                                                           {"Enter", "Return"},
                                                           {"Escape", "Escape"},
                                                           {"Backspace", "BackSpace"},
                                                           {"Delete", "Delete"},
                                                           {"Insert", "Insert"},
                                                           {"Home", "Home"},
                                                           {"End", "End"},
                                                           {"PageUp", "Prior"},
                                                           {"PageDown", "Next"},
                                                           {"Up", "Up"},
                                                           {"Down", "Down"},
                                                           {"Left", "Left"},
                                                           {"Right", "Right"},
                                                           {"Minus", "minus"},
                                                           {"Equal", "equal"},
                                                           {"Comma", "comma"},
                                                           {"Period", "period"},
                                                           {"Slash", "slash"},
                                                           {"Backquote", "grave"}};
  if (auto it = names.find(key); it != names.end()) return it->second;
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z')
    return std::string(1, static_cast<char>(key[0] - 'A' + 'a'));
  return key;  // digits and F1..F24 carry their X names already
}

// Holds grabs keyed by accelerator text. `setup` must run first: it records the core and the
// display, computes the Num Lock mask, and installs `filter` for all GDK windows. Registration and
// removal run on the main thread through `call_on_main_status`, and `filter` reads `grabs_` there.
class X11Shortcuts final : public GlobalShortcutFacility {
 public:
  Status setup(const AppHandle& app) override {
    core_ = app.core();
    GdkDisplay* display = gdk_display_get_default();
    // Passive grabs on the root window need an X11 display, so any other GDK backend makes setup
    // fail.
    if (!display || !GDK_IS_X11_DISPLAY(display)) return fail("no X11 display");
    display_ = display;
    xdisplay_ = gdk_x11_display_get_xdisplay(display);
    root_ = DefaultRootWindow(xdisplay_);
    numlock_ = numlock_mask();
    gdk_window_add_filter(nullptr, &X11Shortcuts::filter, this);
    return {};
  }

  void cleanup() override {
    if (!xdisplay_) return;
    // Every grab is released, then `XSync` flushes the ungrab requests to the server before
    // returning.
    for (const auto& [text, grab] : grabs_) ungrab(grab);
    grabs_.clear();
    XSync(xdisplay_, False);
  }

  Status register_shortcut(std::string_view text, ShortcutHandler handler) override {
    // The text is parsed on the caller's thread, so a malformed accelerator fails before anything
    // is posted to the main thread.
    auto accelerator = parse_accelerator(text);
    if (!accelerator) return std::unexpected(accelerator.error());
    if (!core_) return fail("the global-shortcut facility is not set up");
    auto acc = *accelerator;
    return detail::call_on_main_status(*core_, [this, acc, handler = std::move(handler)]() -> Status {
      return grab(acc, handler);
    });
  }

  Status unregister_shortcut(std::string_view text) override {
    auto accelerator = parse_accelerator(text);
    if (!accelerator) return std::unexpected(accelerator.error());
    if (!core_) return fail("the global-shortcut facility is not set up");
    auto acc = *accelerator;
    return detail::call_on_main_status(*core_, [this, acc]() -> Status {
      auto it = grabs_.find(acc.text());
      if (it == grabs_.end()) return fail(acc.text() + " is not registered");
      ungrab(it->second);
      XSync(xdisplay_, False);
      grabs_.erase(it);
      return {};
    });
  }

 private:
  // The grabs must hold whatever the lock keys' state.
  std::vector<unsigned int> lock_variants() const {
    // There are four variants because Caps Lock and Num Lock may each be on or off. Each
    // combination is grabbed so the shortcut fires in every lock state.
    return {0, LockMask, numlock_, LockMask | numlock_};
  }

  // Scans the eight modifier rows for the Num Lock keycode and takes the bit of its row. For
  // example, a keycode found in row 4 gives 1u << 4, which is Mod2Mask. Mod2Mask is also the
  // fallback when no row holds it.
  unsigned int numlock_mask() const {
    unsigned int mask = 0;
    XModifierKeymap* map = XGetModifierMapping(xdisplay_);
    KeyCode numlock = XKeysymToKeycode(xdisplay_, XK_Num_Lock);
    if (map && numlock) {
      for (int m = 0; m < 8; ++m)
        for (int k = 0; k < map->max_keypermod; ++k)
          if (map->modifiermap[m * map->max_keypermod + k] == numlock) mask = 1u << m;
    }
    if (map) XFreeModifiermap(map);
    return mask ? mask : Mod2Mask;
  }

  Status grab(const Accelerator& acc, const ShortcutHandler& handler) {
    if (!xdisplay_) return fail("the global-shortcut facility is not set up");
    KeySym sym = XStringToKeysym(keysym_name(acc.key).c_str());
    KeyCode keycode = sym == NoSymbol ? 0 : XKeysymToKeycode(xdisplay_, sym);
    if (!keycode) return fail("no key for " + acc.text());
    // Alt maps to Mod1 and Super maps to Mod4. For example, Ctrl+Shift gives ControlMask |
    // ShiftMask.
    unsigned int modifiers = (acc.ctrl ? ControlMask : 0) | (acc.shift ? ShiftMask : 0) |
                             (acc.alt ? Mod1Mask : 0) | (acc.super ? Mod4Mask : 0);
    Grab g{acc, keycode, modifiers, handler, false};

    // Another client's grab arrives as an asynchronous BadAccess; trap and wait for it.
    gdk_x11_display_error_trap_push(display_);
    for (unsigned int variant : lock_variants())
      XGrabKey(xdisplay_, keycode, modifiers | variant, root_, False, GrabModeAsync, GrabModeAsync);
    // Popping the trap waits for the server and returns the first error code, which is 0 when all
    // four grabs succeeded.
    int error = gdk_x11_display_error_trap_pop(display_);
    if (error) {
      auto existing = grabs_.find(acc.text());
      // A new accelerator's partial grabs are undone. An entry already registered under this text
      // keeps its grabs untouched.
      if (existing == grabs_.end()) {
        ungrab(g);
        XSync(xdisplay_, False);
      }
      if (error == BadAccess) return fail(acc.text() + " is already taken by another program");
      return fail("cannot take " + acc.text() + " (X error " + std::to_string(error) + ")");
    }
    // Replaces any earlier entry with the same text, so re-registering swaps in the new handler.
    grabs_[acc.text()] = std::move(g);
    return {};
  }

  void ungrab(const Grab& g) {
    gdk_x11_display_error_trap_push(display_);
    for (unsigned int variant : lock_variants())
      XUngrabKey(xdisplay_, g.keycode, g.modifiers | variant, root_);
    // Errors are dropped because some variants may never have been grabbed.
    gdk_x11_display_error_trap_pop_ignored(display_);
  }

  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11Shortcuts*>(data);
    auto* event = static_cast<XEvent*>(native);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    const XKeyEvent& key = event->xkey;
    if (key.window != self->root_) return GDK_FILTER_CONTINUE;
    // Lock bits are removed and only the four modifiers are kept. For example, Ctrl with Num Lock
    // on yields ControlMask and matches a Ctrl grab.
    unsigned int state =
        key.state & ~(LockMask | self->numlock_) & (ControlMask | ShiftMask | Mod1Mask | Mod4Mask);
    const bool press = event->type == KeyPress;
    for (auto& [text, grab] : self->grabs_) {
      if (grab.keycode != key.keycode) continue;
      // The modifiers may be let go before the key: a release ends whichever press began.
      if (press ? grab.modifiers != state : !grab.pressed) continue;
      grab.pressed = press;
      ShortcutEvent shortcut{grab.accelerator,
                             press ? ShortcutState::Pressed : ShortcutState::Released};
      // The handler may unregister itself; keep what it needs.
      auto handler = grab.handler;
      auto accelerator = grab.accelerator;
      if (handler) handler(AppHandle(self->core_), accelerator, shortcut);
      // Removing the event keeps GDK from processing it further. Returning at once also avoids
      // touching `grabs_` after a handler that may have changed it.
      return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }

  std::shared_ptr<detail::AppCore> core_;
  GdkDisplay* display_ = nullptr;
  Display* xdisplay_ = nullptr;
  ::Window root_ = 0;
  // Holds the usual mask until `setup` reads the real one from the server.
  unsigned int numlock_ = Mod2Mask;
  std::map<std::string, Grab> grabs_;
};

}  // namespace

std::shared_ptr<GlobalShortcutFacility> make_global_shortcut_facility() {
  return std::make_shared<X11Shortcuts>();
}

}  // namespace orvane::shell
