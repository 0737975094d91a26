/*
 * Holds a timings value behind a mutex as a facility of its own. The application lookup returns a
 * copy of it, or the defaults when no such facility is registered.
 */
#include "terminal/terminal_timings.h"

namespace orvane {

TerminalTimings TerminalTimingsFacility::get() const {
  std::lock_guard lock(mutex_);
  return timings_;
}

void TerminalTimingsFacility::set(const TerminalTimings& timings) {
  std::lock_guard lock(mutex_);
  timings_ = timings;
}

TerminalTimings terminal_timings(const shell::AppHandle& app) {
  const auto registered = app.facility<TerminalTimingsFacility>();
  return registered ? registered->get() : TerminalTimings{};
}

}  // namespace orvane
