/*
 * Keeps the terminal's shared state, with one mutex guarding the address and the timings, and
 * finds that state among the application's facilities. The lookup helpers fall back to defaults
 * when the application has no state registered.
 */
#include "terminal/terminal_state.h"

#include "update/check.h"

namespace orvane {

TerminalState::TerminalState(const TerminalTimings& timings)
    : timings_(timings), update_checker_(std::make_shared<UpdateChecker>()) {}

std::optional<Url> TerminalState::current_server_url() const {
  const std::lock_guard lock(mutex_);
  return current_server_url_;
}

void TerminalState::set_current_server_url(const Url& url) {
  const std::lock_guard lock(mutex_);
  current_server_url_ = url;
}

TerminalTimings TerminalState::timings() const {
  const std::lock_guard lock(mutex_);
  return timings_;
}

void TerminalState::set_timings(const TerminalTimings& timings) {
  const std::lock_guard lock(mutex_);
  timings_ = timings;
}

std::shared_ptr<TerminalState> terminal_state(const shell::AppHandle& app) {
  return app.facility<TerminalState>();
}

TerminalTimings terminal_timings(const shell::AppHandle& app) {
  const auto state = terminal_state(app);
  // Without a state the defaults apply, so for example the probe pause is two seconds.
  return state ? state->timings() : TerminalTimings{};
}

std::shared_ptr<UpdateChecker> update_checker(const shell::AppHandle& app) {
  const auto state = terminal_state(app);
  // A fresh checker made here shares no in-progress flag with any other caller.
  return state ? state->update_checker() : std::make_shared<UpdateChecker>();
}

}  // namespace orvane
