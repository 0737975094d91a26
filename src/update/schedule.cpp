/*
 * Runs the periodic update checks and writes their outcomes to the debug log. run_update_schedule
 * checks at once with installing allowed, then after every interval lets a check install only
 * inside the maintenance window. The timers are passed in so that a test can stop the loop.
 * run_check skips a check while another is in progress.
 */
#include "update/schedule.h"

#include <thread>

#include "common/debug_log.h"
#include "platform/clock.h"
#include "platform/local_time.h"

namespace orvane {

// The window is half-open: 10800 is inside, 14400 is not.
bool in_maintenance_window(int local_seconds_of_day) {
  return local_seconds_of_day >= kMaintenanceWindowStart &&
         local_seconds_of_day < kMaintenanceWindowEnd;
}

UpdateTimers system_update_timers() {
  return UpdateTimers{
      [] { return std::chrono::steady_clock::now(); },
      [](std::chrono::steady_clock::time_point until) {
        std::this_thread::sleep_until(until);
        // Always true, so the schedule with real timers never ends.
        return true;
      },
      // The schedule only asks whether installing is allowed; it has no line for the reason.
      []() -> std::optional<int> {
        const auto local = local_seconds_of_day(unix_seconds());
        return local ? std::optional<int>(*local) : std::nullopt;
      },
  };
}

void run_update_schedule(const std::function<void(bool)>& check, const UpdateTimers& timers) {
  check(true);
  // The deadline is taken after the previous check has returned, so a slow check pushes later ones
  // back instead of overlapping them.
  while (timers.sleep_until(timers.now() + kUpdateInterval)) {
    const auto local = timers.local_seconds_of_day();
    // Local time that cannot be read counts as outside the window.
    check(local.has_value() && in_maintenance_window(*local));
  }
}

std::optional<std::string> update_outcome_line(const UpdateOutcome& outcome) {
  switch (outcome.kind) {
    case UpdateOutcome::Kind::Failed:
      return "terminal update check failed: " + outcome.text;
    case UpdateOutcome::Kind::NoUpdate:
      return std::nullopt;
    case UpdateOutcome::Kind::Deferred:
      return "terminal update " + outcome.text + " available; deferred to the maintenance window";
    case UpdateOutcome::Kind::Installing:
      return "terminal update " + outcome.text + " installing";
  }
  return std::nullopt;
}

void UpdateChecker::run_check(const UpdateSource& source, const Url& server, bool install_allowed) {
  if (in_progress()) return;
  const UpdateOutcome outcome = check_and_install(source, server, install_allowed);
  if (const auto line = update_outcome_line(outcome)) debug_log(*line);
}

void UpdateChecker::run_check(const shell::AppHandle& app, const Url& server,
                              bool install_allowed) {
  run_check(update_source(app), server, install_allowed);
}

void update_loop(shell::AppHandle app, Url server, std::shared_ptr<UpdateChecker> checker) {
  run_update_schedule(
      [&](bool install_allowed) { checker->run_check(app, server, install_allowed); },
      system_update_timers());
  // The real sleep never ends the schedule; should it, the task still never completes.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

void update_check_now(shell::AppHandle app, Url server, std::shared_ptr<UpdateChecker> checker) {
  // A check asked for now may install at any hour, unlike the scheduled ones after the first.
  checker->run_check(app, server, true);
}

}  // namespace orvane
