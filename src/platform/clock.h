#pragma once
// The system clock as the log and the launch parameters see it, behind an interface so that
// a caller can be handed another reading.

#include <cstdint>

namespace orvane {

class Clock {
 public:
  virtual ~Clock() = default;
  // Nanoseconds since 1970-01-01 UTC (negative before 1970).
  virtual int64_t nanoseconds_since_epoch() const = 0;
  // Whole seconds since 1970-01-01 UTC, rounded down; 0 for any time before 1970.
  int64_t unix_seconds() const;
};

// The real-time clock of the system.
const Clock& system_clock();

// system_clock().unix_seconds().
int64_t unix_seconds();

}  // namespace orvane
