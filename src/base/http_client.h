#pragma once
// A blocking HTTP client over libcurl: one request, one total time-out.

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvane {

struct HttpRequest {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds timeout{3000};  // bounds the whole exchange
  // Bodies above this are a read failure. 0 means "read no body at all": the call returns
  // once the head has arrived (a stalled body must not hold the caller).
  std::size_t max_body = 16 * 1024 * 1024;
};

struct HttpResponse {
  long status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// Performs the request. Only http and https are spoken, also for redirects (at most 10).
// User information in the URL goes out as Basic authorisation and never into an error text.
// Error texts: "builder error", "error sending request for url ({})",
// "error following redirect for url ({})", "bad URL: {}", with the URL shown without its
// user information.
Result<HttpResponse> http_get(const HttpRequest& request);

}  // namespace orvane
