/*
 * Turns a raw request head into a RecordedRequest, and a Reply into the status line and headers
 * the server writes before its body. Header names are matched without regard to case through
 * has_header, which response_head uses to add Content-Length and "Connection: close" only when the
 * reply does not already name them.
 */
#include "support/test_http_wire.h"

#include <strings.h>

namespace orvane::test::wire {
namespace {

// Strips only spaces and tabs from both ends: "  a \t" becomes "a".
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The size check comes first, so strncasecmp compares whole names: "X-One" matches "x-one", but
// "x-on" does not.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Codes missing from this list still get a reason phrase, so 418 is written as "HTTP/1.1 418
// Status".
const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

}  // namespace

bool has_header(const std::vector<std::pair<std::string, std::string>>& headers,
                std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (same_name(n, name)) return true;
  }
  return false;
}

std::optional<RecordedRequest> parse_request_head(std::string_view head) {
  RecordedRequest request;
  // With no "\r\n" the head is the request line alone; substr then takes all of it and the header
  // loop below never runs.
  auto line_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, line_end);
  const auto first = request_line.find(' ');
  // When there is no first space, the search starts at npos and also yields npos, so the check
  // below rejects the line.
  const auto second = request_line.find(' ', first == std::string_view::npos ? first : first + 1);
  // Rejects an empty method (first == 0), an empty target ("GET  HTTP/1.1" gives second == first +
  // 1) and a version not starting with "HTTP/".
  if (first == std::string_view::npos || second == std::string_view::npos || first == 0 ||
      second == first + 1 || !request_line.substr(second + 1).starts_with("HTTP/")) {
    return std::nullopt;
  }
  request.method = request_line.substr(0, first);
  request.target = request_line.substr(first + 1, second - first - 1);

  while (line_end != std::string_view::npos) {
    // Steps past the two bytes of the previous "\r\n".
    head.remove_prefix(line_end + 2);
    line_end = head.find("\r\n");
    const std::string_view line = head.substr(0, line_end);
    const auto colon = line.find(':');
    // A line without a colon is skipped and does not fail the parse; repeated headers are all
    // kept, in order.
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                 std::string(trim(line.substr(colon + 1))));
  }
  return request;
}

std::string response_head(const Reply& reply) {
  std::string head =
      "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  // A reply that names Transfer-Encoding also gets no Content-Length added.
  if (!has_header(reply.headers, "content-length") &&
      !has_header(reply.headers, "transfer-encoding")) {
    head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  }
  if (!has_header(reply.headers, "connection")) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

}  // namespace orvane::test::wire
