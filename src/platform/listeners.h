#pragma once
// Which processes listen on a local TCP port.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/result.h"

namespace orvane {

enum class AddressFamily { ipv4, ipv6 };

// One listening socket on the port and the process that holds it; none when no process
// could be found holding it: an unprivileged process cannot see which process of another
// user holds a socket, only the socket's owner.
struct TcpListener {
  std::optional<int32_t> owner_pid;
  uint32_t owner_user = 0;  // the user that owns the socket
};

// The listening TCP sockets of `family` on `port`, on any local address, in the system's table
// order; a socket held by several processes appears once per holder. Fails with the reason
// when the system's table cannot be read.
Result<std::vector<TcpListener>> listening_tcp_pids(AddressFamily family, uint16_t port);

// The user a process runs as (its effective user id); fails with the reason when it cannot be
// told (it ended, or the system does not say).
Result<uint32_t> process_user(uint32_t pid);

// The user this process runs as; processes of this user are never hidden from it.
uint32_t own_user();

}  // namespace orvane
