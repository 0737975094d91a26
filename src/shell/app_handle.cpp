/*
 * AppHandle forwards nearly every call to the shared AppCore, so every handle made from one core
 * acts on the same application. Exit and restart first ask the core to end its loop, and end the
 * process at once when that request is refused. Task threads are started detached. A failure to
 * create one comes back as a Status, not as an exception.
 */
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "shell/app.h"
#include "shell/detail/app_core.h"

namespace orvane::shell {

const AppContext& AppHandle::context() const { return core_->context(); }
const std::vector<std::string>& AppHandle::args() const { return core_->args(); }

Status AppHandle::run_on_main_thread(std::function<void()> task) const {
  return core_->run_on_main_thread(std::move(task));
}

bool AppHandle::on_main_thread() const { return core_->on_main_thread(); }

// std::thread throws std::system_error when no thread can be created, and that message is returned
// as the failure. Once detached, nothing joins or waits for the body.
Status start_detached_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return {};
}

Status AppHandle::spawn(std::function<void()> task) const {
  if (Status started = start_detached_thread(std::move(task)); !started)
    return fail("cannot start a task thread: " + started.error().message);
  return {};
}

void AppHandle::run_beside_loop(std::function<void()> work) const {
  core_->run_beside_loop(std::move(work));
}

// When the core refuses the exit request, the process ends immediately with the same code.
void AppHandle::exit(int code) const {
  if (!core_->request_exit(code, false)) core_->exit_now(code);
}

// Same fallback as exit: a refused request restarts at once.
void AppHandle::restart() const {
  if (!core_->request_exit(0, true)) core_->restart_now();
}

void AppHandle::cleanup() const { core_->cleanup(); }
// The core's exit_now is treated as never returning.
void AppHandle::exit_now(int code) const {
  core_->exit_now(code);
  std::unreachable();
}

std::optional<Window> AppHandle::window(std::string_view label) const {
  return core_->window(label);
}
std::vector<Window> AppHandle::windows() const { return core_->windows(); }
Result<std::vector<Monitor>> AppHandle::monitors() const { return core_->monitors(); }

Status AppHandle::add_capability(const Capability& capability) const {
  return core_->add_capability(capability);
}
const Authority& AppHandle::authority() const { return core_->authority(); }

const std::vector<std::shared_ptr<Facility>>& AppHandle::facilities() const {
  return core_->facilities();
}

}  // namespace orvane::shell
