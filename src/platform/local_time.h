#pragma once
// The local time of day, by the system's time-zone rules.

#include <cstdint>

#include "base/result.h"

namespace orvane {

// Seconds since local midnight (0..86399) at `unix_seconds`, with the offset, standard or
// daylight, that the rules give for that instant; fails with the reason when they give no
// usable offset.
Result<int> local_seconds_of_day(int64_t unix_seconds);

}  // namespace orvane
