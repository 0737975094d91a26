#pragma once

#include <cstdint>
#include <optional>

namespace orvane {

// Seconds since local midnight (0..86399) at `unix_seconds`, by the system's time-zone rules
// (TZ, /etc/localtime) with the offset, standard or daylight, of that instant; none when the
// rules give no usable offset.
std::optional<int> local_seconds_of_day(int64_t unix_seconds);

}  // namespace orvane
