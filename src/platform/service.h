#pragma once
// The state of a system service as the service manager reports it.

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/result.h"

namespace orvane {

struct ServiceStatus {
  bool running = false;  // started and running, not starting, stopping or stopped
  uint32_t pid = 0;      // the service's main process; 0 when it has none
};

// Asks the service manager about the service `name` (the platform's unit or service name
// without any suffix). Fails with the manager's reason when it cannot be reached, the service
// is unknown or the query fails.
Result<ServiceStatus> query_service(std::string_view name);

// What asks about a service: query_service, or a stand-in where the service manager cannot
// be driven (tests).
using ServiceQuery = std::function<Result<ServiceStatus>(std::string_view name)>;

}  // namespace orvane
