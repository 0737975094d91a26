#pragma once
// A blocking HTTP client over libsoup: one GET, one total time-out.

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace orvane {

struct HttpRequest {
  std::string url{};
  std::vector<std::pair<std::string, std::string>> headers{};
  // Bounds the whole exchange: connection, every redirect, the head and the body.
  std::chrono::milliseconds timeout{3000};
  // Bodies above this are a read failure. 0 means "read no body at all": the call returns
  // once the head has arrived, so a stalled body cannot hold the caller.
  std::size_t max_body = 16 * 1024 * 1024;
};

struct HttpResponse {
  long status = 0;
  // Names in lower case; a header sent more than once has its values joined with ", ".
  std::map<std::string, std::string> headers{};
  std::string body{};
};

// Performs a GET on a client of its own; any thread may call it. Only http and https are
// spoken, also for redirects (at most 10 followed). User information in the URL goes out as
// Basic authorisation, only to the URL's own origin, and never into an error text. HTTPS is
// verified against the system's CA list.
// Error texts, each URL shown without its user information:
//   "bad URL: {}"                          the URL does not parse (the parser's reason)
//   "builder error"                        no client could be made
//   "builder error for url ({})"           the URL's scheme is neither http nor https
//   "error sending request for url ({})"   resolution, connection, TLS, time-out before
//                                          the head of the answer arrived
//   "error following redirect for url ({})"  more than 10 redirects, or a target that is
//                                          no http or https URL (the URL that redirected)
//   "error reading response body for url ({})"  the body failed, timed out or exceeded
//                                          max_body after the head had arrived
Result<HttpResponse> http_get(const HttpRequest& request);

// Sets up on the calling thread the GLib types and classes that a first request would set
// up on whichever thread makes it. A program calls it on its main thread before it starts
// other threads: GLib deadlocks when one thread sets up a class that needs a type which
// another thread is registering at that moment (libsoup's session needs GIO's socket
// address, which WebKit registers on the main thread when it connects to a bus).
void prepare_http_client();

}  // namespace orvane
