/*
 * Builds the health URL from the server address and issues one GET that reads no body. A bad URL
 * or a client failure becomes a network error; a non-2xx status becomes a status error.
 */
#include "health/health_check.h"

#include "base/http_client.h"
#include "health/server_path.h"

namespace orvane {

std::string HealthError::text() const {
  if (kind == Kind::Status) return "server returned HTTP " + std::to_string(status);
  return "network error: " + cause;
}

HealthResult check_health(const Url& address, std::chrono::milliseconds timeout) {
  const auto health_url = server_path_url(address, kHealthPath);
  if (!health_url) {
    return std::unexpected(HealthError::network("bad URL: " + health_url.error().message));
  }

  const auto answer = http_get({.url = health_url->href(), .timeout = timeout, .max_body = 0});
  if (!answer) return std::unexpected(HealthError::network(answer.error().message));
  // Statuses 200 through 299 pass; e.g. 204 is healthy, while 301 reads "server returned HTTP
  // 301".
  if (answer->status < 200 || answer->status > 299) {
    return std::unexpected(HealthError::http_status(static_cast<uint16_t>(answer->status)));
  }
  return {};
}

}  // namespace orvane
