#pragma once
// The request for "/api/version": one for the discovery and the connection monitor alike.

#include <chrono>
#include <cstddef>

#include "base/http_client.h"
#include "base/result.h"
#include "base/url.h"
#include "health/health_check.h"

namespace orvane {

// The largest "/api/version" body that is read; a bigger one is a read failure.
inline constexpr std::size_t kMaxVersionBody = 1024 * 1024;

// GET "/api/version" on the server address with a client of its own, whatever the status of
// the answer; each caller judges the status itself. Fails with the URL parser's or the HTTP
// client's reason.
Result<HttpResponse> fetch_version_answer(const Url& address,
                                          std::chrono::milliseconds timeout = kProbeTimeout);

}  // namespace orvane
