#pragma once
// The global-shortcut facility: system-wide hot keys with a handler for press and release.
// Requests run on the main thread; a request from another thread waits for its answer.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/accelerator.h"
#include "shell/facility.h"

namespace orvane::shell {

class AppHandle;

enum class ShortcutState { Pressed, Released };

struct ShortcutEvent {
  Accelerator accelerator;
  ShortcutState state = ShortcutState::Pressed;
};

using ShortcutHandler = std::function<void(const AppHandle& app, const Accelerator& accelerator,
                                           const ShortcutEvent& event)>;

class GlobalShortcutFacility : public Facility {
 public:
  std::string_view name() const override { return "global-shortcut"; }

  // Takes the hot key system-wide and stores the handler (replacing an older one). Fails
  // when the text is no accelerator or another program holds the key.
  virtual Status register_shortcut(std::string_view accelerator, ShortcutHandler handler) = 0;
  // Releases the hot key and forgets its handler. Fails when it is not registered.
  virtual Status unregister_shortcut(std::string_view accelerator) = 0;
};

std::shared_ptr<GlobalShortcutFacility> make_global_shortcut_facility();

}  // namespace orvane::shell
