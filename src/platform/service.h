#pragma once
// The state of a system service as the service manager reports it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace orvane {

struct ServiceStatus {
  bool running = false;  // started and running, not starting, stopping or stopped
  uint32_t pid = 0;      // the service's main process; 0 when it has none
};

// Asks the service manager about the service `name` (the platform's unit or service name
// without any suffix). None when the manager cannot be reached, the service is unknown or the
// query fails.
std::optional<ServiceStatus> query_service(std::string_view name);

// Tests stand in for the service manager, which they cannot drive; an empty function restores
// the real query.
using ServiceQuery = std::function<std::optional<ServiceStatus>(std::string_view name)>;
void set_service_query_for_tests(ServiceQuery query);

}  // namespace orvane
