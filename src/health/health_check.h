#pragma once
// Whether a server answers "/api/health" with a 2xx status.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "base/url.h"

namespace orvane {

inline constexpr const char* kHealthPath = "/api/health";
// Bounds each request of the probes: the head of the answer (and a body that is read) must
// arrive within it.
inline constexpr std::chrono::milliseconds kProbeTimeout{3000};

struct HealthError {
  enum class Kind { Network, Status };
  Kind kind = Kind::Network;
  std::string cause{};  // Network: the failure as the HTTP client words it
  uint16_t status = 0;  // Status: the answer's HTTP status code

  static HealthError network(std::string cause) { return {Kind::Network, std::move(cause), 0}; }
  static HealthError http_status(uint16_t code) { return {Kind::Status, {}, code}; }

  // "network error: {cause}" or "server returned HTTP {status}".
  std::string text() const;
};

using HealthResult = std::expected<void, HealthError>;

// GET "/api/health" on the server address with a client of its own. Blocks until the head of
// the answer has arrived or the request has failed, at most about `timeout`; the body is never
// read, so an endless body does not hold the caller. Any thread may call it, a task's thread
// included (that is its awaited form: tasks run on threads of their own here). Tests shorten
// the time-out; the program keeps the default.
HealthResult check_health(const Url& address, std::chrono::milliseconds timeout = kProbeTimeout);

}  // namespace orvane
