#pragma once
// Whether a server on this machine may be adopted without any address file.

#include <chrono>

#include "base/url.h"
#include "health/health_check.h"
#include "health/version_request.h"
#include "platform/service.h"

namespace orvane {

inline constexpr const char* kServerServiceName = "OrvaneServer";

// True when the address is healthy, answers "/api/version" as a desktop server with a
// semantic version, and every TCP listener on its port (any local address, IPv4 and IPv6)
// belongs to the running service "OrvaneServer". A refusal after a readable version answer is
// logged; nothing else is. Blocks for up to about three time-outs of network waiting. Tests
// shorten the time-out and stand in for the service manager; the program keeps the defaults.
bool discover_local_server(const Url& address, std::chrono::milliseconds timeout = kProbeTimeout,
                           const ServiceQuery& service = query_service);

}  // namespace orvane
