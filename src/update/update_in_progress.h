#pragma once

#include <atomic>

namespace orvane {

// Set while an update downloads or installs; no check runs meanwhile. Only the download and
// install steps set and clear it, with sequentially consistent exchanges.
extern std::atomic<bool> update_in_progress;

}  // namespace orvane
