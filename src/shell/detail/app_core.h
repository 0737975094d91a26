#pragma once
// The back end behind an application handle. Each platform implements it once.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/authority.h"
#include "shell/context.h"
#include "shell/facility.h"
#include "shell/geometry.h"
#include "shell/window.h"

namespace orvane::shell::detail {

class AppCore {
 public:
  virtual ~AppCore() = default;
  virtual const AppContext& context() const = 0;
  virtual const std::vector<std::string>& args() const = 0;
  virtual Status run_on_main_thread(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;
  // false when the request could not be posted (the loop has ended).
  virtual bool request_exit(int code, bool restart) = 0;
  virtual void cleanup() = 0;
  [[noreturn]] virtual void exit_now(int code) = 0;
  // Clean-up, then this executable again with the same arguments.
  [[noreturn]] virtual void restart_now() = 0;
  virtual std::optional<Window> window(std::string_view label) = 0;
  virtual std::vector<Window> windows() = 0;
  virtual Result<std::vector<Monitor>> monitors() = 0;
  virtual Status add_capability(const Capability& capability) = 0;
  virtual const Authority& authority() const = 0;
  virtual const std::vector<std::shared_ptr<Facility>>& facilities() const = 0;
};

}  // namespace orvane::shell::detail
