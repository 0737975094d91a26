/*
 * Resolves "/api/version" against the server address and sends a GET with a capped body, returning
 * the URL parser's error unchanged when that resolution fails.
 */
#include "health/version_request.h"

#include "health/server_path.h"
#include "health/version_answer.h"

namespace orvane {

Result<HttpResponse> fetch_version_answer(const Url& address, std::chrono::milliseconds timeout) {
  const auto version_url = server_path_url(address, kVersionPath);
  if (!version_url) return std::unexpected(version_url.error());
  return http_get({.url = version_url->href(), .timeout = timeout, .max_body = kMaxVersionBody});
}

}  // namespace orvane
