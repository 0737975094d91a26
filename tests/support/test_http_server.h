#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: fixed or computed replies per path, slow
// and stalled answers, redirects, and a record of every request.
//
//   orvane::test::TestHttpServer server;                 // listens on a free port at once
//   server.route("/api/health", Reply::text(204, ""));
//   server.route("/slow", Reply{.status = 200, .delay_before_head = 500ms});
//   server.route("/api/version", [](const RecordedRequest& r) { return Reply::json(...); });
//   http_get({.url = server.url("/api/health")});
//   server.requests()[0].header("authorization");
//
// Every connection carries one request and is closed after its answer ("Connection: close").
// A path without a route is answered 404. Routes match the path exactly, before any query,
// without percent-decoding; a route that ends in "*" takes every path that begins with what
// comes before it, when no exact route does (the longest such prefix wins). Handlers run on the connection's own thread, so a slow handler
// holds up no other request. stop() (also run by the destructor) never hangs: it ends every
// wait, stalled or dripping answer at once and joins all threads.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace orvane::test {

struct RecordedRequest {
  std::string method{};
  std::string target{};  // path and query exactly as sent: "/api/health?x=1"
  std::vector<std::pair<std::string, std::string>> headers{};  // in order, names as sent
  std::string body{};                                          // read by Content-Length only

  std::string path() const;  // the target before any "?"
  // The value of the first query parameter `name` ("?n=3": "3"), as sent.
  std::optional<std::string> query(std::string_view name) const;
  // The first value of the header `name`, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

struct Reply {
  int status = 200;
  // Sent as given. Content-Length (the body's size) and "Connection: close" are added unless
  // named here, so a test may announce a length the body never reaches.
  std::vector<std::pair<std::string, std::string>> headers{};
  std::string body{};
  // Silence before the head is sent.
  std::chrono::milliseconds delay_before_head{0};
  // Sends nothing at all until the client leaves or the server stops.
  bool never_answer = false;
  // Sends the head and this many bytes of the body, then holds the connection open and
  // silent until the client leaves or the server stops.
  std::optional<std::size_t> stall_after{};
  // Sends the body one byte at a time with this pause before each byte.
  std::chrono::milliseconds drip_interval{0};

  static Reply text(int status, std::string body);
  static Reply json(std::string body, int status = 200);
  static Reply redirect(int status, std::string location);
};

using Handler = std::function<Reply(const RecordedRequest&)>;

class TestHttpServer {
 public:
  // Listens on `host` (a numeric loopback address: "127.0.0.1", "::1") at a port the system
  // picks; aborts the test program if it cannot.
  explicit TestHttpServer(std::string host = "127.0.0.1");
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>", "http://[::1]:<port>"
  std::string origin() const;
  // The origin followed by `path_and_query`.
  std::string url(std::string_view path_and_query = "/") const;

  // Replaces the route for `path`; routes may change while the server runs.
  void route(std::string path, Reply reply);
  void route(std::string path, Handler handler);

  // Every request received so far, in arrival order (recorded before its answer starts).
  std::vector<RecordedRequest> requests() const;
  // Waits until at least `count` requests have arrived or `deadline` has passed.
  bool wait_for_requests(std::size_t count,
                         std::chrono::milliseconds deadline = std::chrono::seconds(30)) const;

  // Closes the listener and every connection and joins all threads. Idempotent.
  void stop();

 private:
  struct Connection;
  void accept_loop();
  void serve(Connection& connection);
  Handler handler_for(const std::string& path) const;
  void reap_finished();

  std::string host_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;  // an eventfd: readable once stop() begins
  uint16_t port_ = 0;
  std::thread acceptor_;

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::map<std::string, Handler> routes_;
  std::vector<RecordedRequest> requests_;
  std::list<std::unique_ptr<Connection>> connections_;
  bool stopped_ = false;
};

// Whether a server can listen on `host` ("::1" on a system without IPv6 cannot).
bool can_listen_on(const std::string& host);

// A port on 127.0.0.1 where nothing listens (bound once and released), for "connection
// refused" cases.
uint16_t unused_loopback_port();

}  // namespace orvane::test
