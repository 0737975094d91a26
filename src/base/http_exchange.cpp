#include "base/http_exchange.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string_view>

namespace orvane::http_detail {
namespace {

bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

// Children started by the program must not inherit our connections.
curl_socket_t open_cloexec_socket(void*, curlsocktype, struct curl_sockaddr* address) {
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view without_line_end(std::string_view s) {
  if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

long parse_status(std::string_view status_line) {
  const auto space = status_line.find(' ');
  if (space == std::string_view::npos) return 0;
  long status = 0;
  std::size_t digits = 0;
  for (std::size_t i = space + 1; i < status_line.size() && digits < 3; ++i, ++digits) {
    const char c = status_line[i];
    if (c < '0' || c > '9') return 0;
    status = status * 10 + (c - '0');
  }
  return digits == 3 ? status : 0;
}

struct Transfer {
  const ExchangeRequest* request = nullptr;
  bool stop_at_redirect = false;
  Exchange exchange;
  std::string last_header;  // for folded continuation lines
  bool head_done = false;
  bool stopped_at_head = false;

  // True when the exchange should end with this head instead of reading the body.
  bool wants_head_only() const {
    if (request->max_body == 0) return true;
    return stop_at_redirect && is_redirect_status(exchange.status) &&
           exchange.headers.contains("location");
  }

  void add_header(std::string_view line) {
    if ((line.front() == ' ' || line.front() == '\t') && !last_header.empty()) {
      exchange.headers[last_header] += " ";
      exchange.headers[last_header] += trim_ows(line);
      return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return;
    std::string name(trim_ows(line.substr(0, colon)));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto value = trim_ows(line.substr(colon + 1));
    auto [it, inserted] = exchange.headers.try_emplace(name, value);
    if (!inserted) {
      it->second += ", ";
      it->second += value;
    }
    last_header = std::move(name);
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (t.head_done) return length;  // trailers
  const std::string_view line = without_line_end(std::string_view(data, length));
  if (line.starts_with("HTTP/")) {
    t.exchange.status = parse_status(line);
    t.exchange.headers.clear();
    t.last_header.clear();
    return length;
  }
  if (!line.empty()) {
    t.add_header(line);
    return length;
  }
  if (t.exchange.status < 200) return length;  // an interim answer; the real head follows
  t.head_done = true;
  if (t.wants_head_only()) {
    t.stopped_at_head = true;
    return 0;  // ends the transfer here, before any byte of the body is awaited
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (t.exchange.body.size() + length > t.request->max_body) return 0;
  t.exchange.body.append(data, length);
  return length;
}

}  // namespace

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::unique_ptr<CurlSession> CurlSession::create() {
  if (!curl_ready()) return nullptr;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return nullptr;
  return std::unique_ptr<CurlSession>(new CurlSession(curl));
}

CurlSession::~CurlSession() { curl_easy_cleanup(static_cast<CURL*>(handle_)); }

Exchange CurlSession::perform(const ExchangeRequest& request, bool stop_at_redirect) {
  CURL* curl = static_cast<CURL*>(handle_);
  Transfer transfer;
  transfer.request = &request;
  transfer.stop_at_redirect = stop_at_redirect;

  bool set = true;
  curl_slist* headers = nullptr;
  for (const auto& line : request.headers) {
    curl_slist* grown = curl_slist_append(headers, line.c_str());
    set = set && grown != nullptr;
    if (grown != nullptr) headers = grown;
  }

  const long timeout_ms = std::max<long>(1, static_cast<long>(request.timeout.count()));
  const auto opt = [&](CURLcode rc) { set = set && rc == CURLE_OK; };
  opt(curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str()));
  opt(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
  opt(curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  opt(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L));  // redirects are ours to judge
  opt(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
  opt(curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms));
  opt(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L));
  opt(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L));
  opt(curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L));  // the URL is already normalised
  opt(curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  opt(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers));
  opt(curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &open_cloexec_socket));
  opt(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header));
  opt(curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer));
  opt(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body));
  opt(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer));

  const CURLcode rc = set ? curl_easy_perform(curl) : CURLE_FAILED_INIT;
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);

  Exchange& ex = transfer.exchange;
  if (transfer.stopped_at_head) {
    ex.outcome = ExchangeOutcome::head_only;
  } else if (!transfer.head_done) {
    ex.outcome = ExchangeOutcome::failed;
  } else if (rc == CURLE_OK) {
    ex.outcome = ExchangeOutcome::complete;
  } else {
    ex.outcome = ExchangeOutcome::body_failed;
  }
  return std::move(ex);
}

}  // namespace orvane::http_detail
