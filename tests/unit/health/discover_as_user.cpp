// Runs discovery as another user, in a program of its own: a child that a test process only
// forks inherits none of the threads GLib has started there, and its requests would wait on
// them until their time-out.
// Usage: discover-as-user <uid> <address> <service pid>
// The service "OrvaneServer" runs as <service pid>. Exit status: 0 adopted, 1 refused,
// 2 bad arguments, 3 the user could not be taken on.

#include <cstdlib>
#include <string>

#include "health/discovery.h"
#include "support/listening_sockets.h"

int main(int argc, char** argv) {
  using namespace orvane;
  if (argc != 4) return 2;
  const auto address = Url::parse(argv[2]);
  if (!address) return 2;
  const auto service_pid = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  if (!test::become_user(static_cast<uid_t>(std::strtoul(argv[1], nullptr, 10)))) return 3;
  const ServiceQuery service = [service_pid](std::string_view) -> Result<ServiceStatus> {
    return ServiceStatus{.running = true, .pid = service_pid};
  };
  return discover_local_server(*address, std::chrono::seconds(30), service) ? 0 : 1;
}
