#pragma once
// A facility: a part of the shell registered with the application (dialogs, hot keys, the
// updater...). The object is its own state; the program finds it by type through the handle.

#include <string_view>

#include "base/result.h"

namespace orvane::shell {

class AppHandle;

class Facility {
 public:
  virtual ~Facility() = default;
  virtual std::string_view name() const = 0;
  // Once, in registration order, when the application is built (on the main thread).
  virtual Status setup(const AppHandle& app) {
    (void)app;
    return {};
  }
  // When an exit or restart has been asked for, before the event loop ends (main thread):
  // the place to end nested loops such as open dialogs.
  virtual void exit_requested() {}
  // During the shell's clean-up before the process ends or starts again (main thread).
  virtual void cleanup() {}
};

}  // namespace orvane::shell
