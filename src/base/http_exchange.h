#pragma once
// One request and its answer on a libsoup session; the HTTP client's redirect and error logic
// sits above this. Internal to the HTTP client.

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane::http_detail {

struct ExchangeRequest {
  std::string url;  // without user information or fragment
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds timeout{0};  // bounds this exchange, head and body
  std::size_t max_body = 0;              // 0: stop once the head has arrived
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

// A libsoup session on a main context of its own, with the program's settings: no redirects
// followed, no authentication, cookies or decoding of its own, TLS verified against the
// system's trust roots. Kept for the hops of one request so that a redirect to the same
// server may reuse the connection. Used only on the thread that created it.
class ExchangeSession {
 public:
  // None when no session can be made.
  static std::unique_ptr<ExchangeSession> create();
  ~ExchangeSession();
  ExchangeSession(const ExchangeSession&) = delete;
  ExchangeSession& operator=(const ExchangeSession&) = delete;

  // `stop_at_redirect`: a followable redirect ends the exchange at its head as well.
  Exchange perform(const ExchangeRequest& request, bool stop_at_redirect);

 private:
  struct State;
  explicit ExchangeSession(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// 301, 302, 303, 307 and 308: the statuses that send the client elsewhere.
bool is_redirect_status(long status);

}  // namespace orvane::http_detail
