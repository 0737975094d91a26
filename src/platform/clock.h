#pragma once
// The system clock as the log and the launch parameters see it.

#include <cstdint>
#include <functional>

namespace orvane {

// Whole seconds since 1970-01-01 UTC, rounded down; 0 for any time before 1970.
int64_t unix_seconds();

// Tests replace the clock's reading in nanoseconds since 1970 (negative before 1970);
// an empty function restores the system clock.
void set_clock_for_tests(std::function<int64_t()> nanoseconds_since_epoch);

}  // namespace orvane
