#pragma once
// A plain thread with the platform's default stack, which nobody joins.

#include <functional>

#include "base/result.h"

namespace orvane {

// Fails with the system's reason when no thread can be started; `body` is then dropped.
Status start_detached_thread(std::function<void()> body);

}  // namespace orvane
