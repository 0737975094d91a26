#pragma once
// Which processes listen on a local TCP port.

#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

enum class AddressFamily { ipv4, ipv6 };

// One listening socket on the port and the process that holds it; none when no process
// could be found holding it (such a listener belongs to somebody else as far as we know).
struct TcpListener {
  std::optional<int32_t> owner_pid;
};

// The listening TCP sockets of `family` on `port`, on any local address, in the system's table
// order; a socket held by several processes appears once per holder. None when the system's
// table cannot be read.
std::optional<std::vector<TcpListener>> listening_tcp_pids(AddressFamily family, uint16_t port);

}  // namespace orvane
