/*
 * Runs a GET as a loop of hops on one ExchangeSession. Each hop stops at a redirect head, so this
 * loop decides whether and where to follow. One deadline, fixed before the first hop, bounds them
 * all: each hop gets only the time still left. Basic authorisation built from the URL's user
 * information is added to every hop until a redirect leaves the origin. Then it is dropped along
 * with the caller's sensitive headers. Every error text names the URL through for_url, so
 * credentials stay out of it.
 */
#include "base/http_client.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "base/http_exchange.h"
#include "base/http_url_text.h"
#include "base/percent_encode.h"
#include "base/url.h"

namespace orvane {
namespace {

using namespace http_detail;
using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 10;

bool speaks(const Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

std::string for_url(std::string_view what, const Url& url) {
  std::string text(what);
  text += " for url (";
  text += url_text_without_credentials(url);
  text += ")";
  return text;
}

// Both parts are percent-decoded before joining. For example, "a%40b" and "pw" become "a@b:pw".
std::optional<std::pair<std::string, std::string>> basic_authorization(const Url& url) {
  if (url.username().empty() && url.password().empty()) return std::nullopt;
  const std::string credentials =
      percent_decode(url.username()) + ":" + percent_decode(url.password());
  std::string encoded(sodium_base64_encoded_len(credentials.size(), sodium_base64_VARIANT_ORIGINAL),
                      '\0');
  sodium_bin2base64(encoded.data(), encoded.size(),
                    reinterpret_cast<const unsigned char*>(credentials.data()), credentials.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // sodium_base64_encoded_len counts a terminating NUL, so the buffer is cut at it. For example,
  // "a:b" gets a 5-byte buffer and ends as the 4 characters "YTpi".
  encoded.resize(encoded.find('\0'));
  return std::pair<std::string, std::string>("Authorization", "Basic " + encoded);
}

// Takes the name by value and lowers that copy, so "Cookie" and "COOKIE" both match.
bool is_sensitive(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name == "authorization" || name == "cookie" || name == "proxy-authorization" ||
         name == "www-authenticate";
}

// The URL as the exchange gets it: user information travels only in our own header, and a
// fragment never goes out.
std::string wire_url(const Url& url) {
  const std::string text = url_text_without_credentials(url);
  const auto hash = text.find('#');
  return hash == std::string::npos ? text : text.substr(0, hash);
}

}  // namespace

Result<HttpResponse> http_get(const HttpRequest& request) {
  auto parsed = Url::parse(request.url);
  if (!parsed) return fail("bad URL: " + parsed.error().message);
  Url current = std::move(*parsed);
  if (!speaks(current)) return fail(for_url("builder error", current));

  auto session = ExchangeSession::create();
  if (!session) return fail("builder error");

  const auto deadline = Clock::now() + request.timeout;
  auto authorization = basic_authorization(current);
  std::vector<std::pair<std::string, std::string>> headers = request.headers;

  for (int followed = 0;; ++followed) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The remaining time is measured again before each hop, so ten slow redirects cannot stretch
    // the total past request.timeout.
    if (left.count() <= 0) return fail(for_url("error sending request", current));

    ExchangeRequest hop;
    hop.url = wire_url(current);
    hop.timeout = left;
    hop.max_body = request.max_body;
    hop.headers = headers;
    if (authorization) hop.headers.push_back(*authorization);

    Exchange answer = session->perform(hop, /*stop_at_redirect=*/true);
    switch (answer.outcome) {
      case ExchangeOutcome::failed:
        return fail(for_url("error sending request", current));
      case ExchangeOutcome::body_failed:
        return fail(for_url("error reading response body", current));
      case ExchangeOutcome::complete:
      case ExchangeOutcome::head_only:
        break;
    }

    const auto location = answer.headers.find("location");
    // A redirect status without a Location header is handed back as the final answer, not treated
    // as an error.
    if (!is_redirect_status(answer.status) || location == answer.headers.end()) {
      return HttpResponse{answer.status, std::move(answer.headers), std::move(answer.body)};
    }

    // Since followed counts redirects already taken, the 11th redirect answer fails here after 10
    // have been followed.
    if (followed == kMaxRedirects) return fail(for_url("error following redirect", current));
    // The target is parsed against the current URL, so a relative Location such as "/next"
    // resolves on the same server.
    auto next = Url::parse(location->second, &current);
    if (!next || !speaks(*next)) return fail(for_url("error following redirect", current));
    // Credentials are for the server they were given for, not for wherever it points.
    if (!next->origin().same_as(current.origin())) {
      authorization.reset();
      // The caller's own headers lose Authorization, Cookie and the like for every later hop, even
      // if a further redirect returns to the first origin.
      std::erase_if(headers, [](const auto& header) { return is_sensitive(header.first); });
    }
    current = std::move(*next);
  }
}

}  // namespace orvane
