#pragma once
// The text of HTTP/1.1 heads as the test server reads and writes them.

#include <optional>
#include <string>
#include <string_view>

#include "support/test_http_server.h"

namespace orvane::test::wire {

// Parses a request head (request line and header lines, without the blank line that ends
// it). None when the request line is not "METHOD SP target SP HTTP/x".
std::optional<RecordedRequest> parse_request_head(std::string_view head);

// The status line and headers of `reply`, blank line included.
std::string response_head(const Reply& reply);

// True when a header called `name` (any case) is among `headers`.
bool has_header(const std::vector<std::pair<std::string, std::string>>& headers,
                std::string_view name);

}  // namespace orvane::test::wire
