#pragma once
// One request and its answer on a libcurl handle; the HTTP client's redirect and error logic
// sits above this. Internal to the HTTP client.

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane::http_detail {

struct ExchangeRequest {
  std::string url;                   // without user information
  std::vector<std::string> headers;  // "Name: value" lines
  std::chrono::milliseconds timeout{0};
  std::size_t max_body = 0;  // 0: stop once the head has arrived
};

enum class ExchangeOutcome {
  complete,     // head and whole body
  head_only,    // stopped on purpose once the head had arrived
  failed,       // no complete head arrived
  body_failed,  // the head arrived, the body did not (error, time-out or too big)
};

struct Exchange {
  ExchangeOutcome outcome = ExchangeOutcome::failed;
  long status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

// A libcurl easy handle with the process-wide settings (http and https only, no signals,
// verified TLS, close-on-exec sockets). Kept for the hops of one request so that a redirect
// to the same server may reuse the connection.
class CurlSession {
 public:
  // None when libcurl cannot be initialised or gives no handle.
  static std::unique_ptr<CurlSession> create();
  ~CurlSession();
  CurlSession(const CurlSession&) = delete;
  CurlSession& operator=(const CurlSession&) = delete;

  // `stop_at_redirect`: a followable redirect ends the exchange at its head as well.
  Exchange perform(const ExchangeRequest& request, bool stop_at_redirect);

 private:
  explicit CurlSession(void* handle) : handle_(handle) {}
  void* handle_;
};

// 301, 302, 303, 307 and 308: the statuses that send the client elsewhere.
bool is_redirect_status(long status);

}  // namespace orvane::http_detail
