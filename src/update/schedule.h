#pragma once
// When the terminal checks for updates and whether a check may install: the update tasks.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "base/url.h"
#include "shell/app.h"
#include "update/check.h"

namespace orvane {

inline constexpr std::chrono::seconds kUpdateInterval{1800};
// The maintenance window in local seconds since midnight: 03:00:00 up to but not 04:00:00.
inline constexpr int kMaintenanceWindowStart = 3 * 3600;
inline constexpr int kMaintenanceWindowEnd = 4 * 3600;

bool in_maintenance_window(int local_seconds_of_day);

struct UpdateTimers {
  std::function<std::chrono::steady_clock::time_point()> now;
  // Waits until the given time; answering false ends the schedule (only tests do).
  std::function<bool(std::chrono::steady_clock::time_point)> sleep_until;
  // Seconds since local midnight, or none when the local time cannot be read.
  std::function<std::optional<int>()> local_seconds_of_day;
};

// The monotonic clock, a real sleep and the system's local time.
UpdateTimers system_update_timers();

// The first check at once with installing allowed; then, 1800 s after each check has ended,
// a check that may install only inside the maintenance window (never when the local time
// cannot be read).
void run_update_schedule(const std::function<void(bool install_allowed)>& check,
                         const UpdateTimers& timers);

// The line written for an outcome, none for NoUpdate.
std::optional<std::string> update_outcome_line(const UpdateOutcome& outcome);

// Task bodies; each owns its copies of the handle, the address and the checker, which the
// program's tasks share so that one update runs at a time. update_loop never ends.
[[noreturn]] void update_loop(shell::AppHandle app, Url server,
                              std::shared_ptr<UpdateChecker> checker);
void update_check_now(shell::AppHandle app, Url server, std::shared_ptr<UpdateChecker> checker);

}  // namespace orvane
