/*
 * Runs a small HTTP server on one loopback address for tests. The constructor binds, listens,
 * creates an eventfd as the stop signal and starts an acceptor thread, which gives each accepted
 * connection its own thread running serve. Requests are recorded under one mutex and announced on
 * a condition variable. Handlers are chosen by exact path or by the longest "*" prefix, and reply
 * options can delay, stall, drip or withhold the answer. stop signals the eventfd, joins the
 * acceptor, shuts the open sockets and joins every connection thread.
 */
#include "support/test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/test_http_wire.h"

namespace orvane::test {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A head that grows past 64 KiB without a blank line ends the connection with no reply.
constexpr std::size_t kMaxHead = 64 * 1024;
// A declared body above 16 MiB also ends the connection with no reply.
constexpr std::size_t kMaxRequestBody = 16 * 1024 * 1024;

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "TestHttpServer: %s: %s\n", what, std::strerror(errno));
  std::abort();
}

enum class Woke { timeout, readable, stop, gone };

// Waits for the stop signal, the client leaving, input (when `want_input`) or the time-out
// (none: no time-out). Input that nobody asked for is read and dropped.
Woke wait_on(int fd, int stop_fd, std::optional<milliseconds> timeout, bool want_input) {
  // The deadline is fixed once, so waking up for dropped input does not extend the wait.
  const auto until = timeout ? std::optional(Clock::now() + *timeout) : std::nullopt;
  for (;;) {
    int wait_ms = -1;
    if (until) {
      const auto left = std::chrono::duration_cast<milliseconds>(*until - Clock::now());
      if (left.count() <= 0) return Woke::timeout;
      // One millisecond is added because the cast truncates; without it poll could return just
      // early and loop with a zero wait.
      wait_ms = static_cast<int>(left.count()) + 1;
    }
    pollfd fds[2] = {{stop_fd, POLLIN, 0}, {fd, POLLIN | POLLRDHUP, 0}};
    const int n = ::poll(fds, 2, wait_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Woke::gone;
    // The stop signal wins over input. Nobody reads the eventfd, so once written it keeps every
    // wait on it returning stop.
    if (fds[0].revents != 0) return Woke::stop;
    // A wake with no event on the socket just waits again.
    if (fds[1].revents == 0) continue;
    if (want_input && (fds[1].revents & POLLIN)) return Woke::readable;
    char scratch[4096];
    // MSG_DONTWAIT keeps draining unwanted input from ever blocking; zero bytes means the client
    // closed its side.
    const ssize_t got = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return Woke::gone;
    if (fds[1].revents & (POLLHUP | POLLERR)) return Woke::gone;
  }
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads into `buffer` until it holds at least `size` bytes. False on stop or a lost client.
bool read_until_size(int fd, int stop_fd, std::string& buffer, std::size_t size) {
  // Each recv takes up to 8192 bytes, so the buffer can end up larger than `size`; callers keep
  // the surplus.
  while (buffer.size() < size) {
    if (wait_on(fd, stop_fd, std::nullopt, true) != Woke::readable) return false;
    char chunk[8192];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  return true;
}

// A socket bound to `host` at a port the system picks; -1 when the host is none of this
// system's addresses.
int bind_loopback(const std::string& host) {
  sockaddr_storage address{};
  socklen_t length = 0;
  int family = AF_INET;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    length = sizeof *v4;
  } else if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    family = AF_INET6;
    v6->sin6_family = AF_INET6;
    length = sizeof *v6;
  } else {
    return -1;
  }
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

uint16_t port_of(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) die("getsockname");
  return address.ss_family == AF_INET6
             ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
             : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

}  // namespace

bool can_listen_on(const std::string& host) {
  const int fd = bind_loopback(host);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

uint16_t unused_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) die("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    die("bind");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

// With no '?', find gives npos and the whole target is the path.
std::string RecordedRequest::path() const { return target.substr(0, target.find('?')); }

// The first pair whose name matches wins. A name without '=' gives an empty string: in "/a?x=1&y",
// "x" gives "1" and "y" gives "".
std::optional<std::string> RecordedRequest::query(std::string_view name) const {
  const auto mark = target.find('?');
  if (mark == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(target).substr(mark + 1);
  while (!rest.empty()) {
    const auto end = rest.find('&');
    const std::string_view pair = rest.substr(0, end);
    const auto eq = pair.find('=');
    if (pair.substr(0, eq) == name) {
      return std::string(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    // Names compare case-insensitively and need equal length; the first match is returned.
    if (n.size() == name.size() && ::strncasecmp(n.data(), name.data(), n.size()) == 0) return v;
  }
  return std::nullopt;
}

Reply Reply::text(int status, std::string body) {
  return Reply{.status = status,
               .headers = {{"Content-Type", "text/plain; charset=utf-8"}},
               .body = std::move(body)};
}

Reply Reply::json(std::string body, int status) {
  return Reply{
      .status = status, .headers = {{"Content-Type", "application/json"}}, .body = std::move(body)};
}

// A redirect carries only the Location header and an empty body.
Reply Reply::redirect(int status, std::string location) {
  return Reply{.status = status, .headers = {{"Location", std::move(location)}}};
}

struct TestHttpServer::Connection {
  int fd = -1;  // -1 once closed; guarded by the server's mutex
  std::thread thread;
  // Set by the connection's own thread after closing its socket; reap_finished joins only threads
  // marked done.
  std::atomic<bool> done{false};
};

TestHttpServer::TestHttpServer(std::string host) : host_(std::move(host)) {
  listen_fd_ = bind_loopback(host_);
  if (listen_fd_ < 0) die("bind");
  if (::listen(listen_fd_, 64) != 0) die("listen");
  port_ = port_of(listen_fd_);
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (stop_fd_ < 0) die("eventfd");
  // The acceptor starts last, after every descriptor it polls exists.
  acceptor_ = std::thread([this] { accept_loop(); });
}

TestHttpServer::~TestHttpServer() { stop(); }

std::string TestHttpServer::origin() const {
  const std::string host = host_.find(':') == std::string::npos ? host_ : "[" + host_ + "]";
  return "http://" + host + ":" + std::to_string(port_);
}

std::string TestHttpServer::url(std::string_view path_and_query) const {
  return origin() + std::string(path_and_query);
}

void TestHttpServer::route(std::string path, Reply reply) {
  // The reply is captured once, and every matching request gets a copy of it.
  route(std::move(path), [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void TestHttpServer::route(std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  // Routing a path again replaces its earlier handler.
  routes_[std::move(path)] = std::move(handler);
}

std::vector<RecordedRequest> TestHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool TestHttpServer::wait_for_requests(std::size_t count, milliseconds deadline) const {
  std::unique_lock lock(mutex_);
  // Counts every request recorded since construction, not only those arriving after this call.
  return arrived_.wait_for(lock, deadline, [&] { return requests_.size() >= count; });
}

void TestHttpServer::stop() {
  {
    std::lock_guard lock(mutex_);
    // Only the first call does the work; later calls, including the destructor's, return here.
    if (stopped_) return;
    stopped_ = true;
  }
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(stop_fd_, &one, sizeof one);
  // Once the acceptor has ended, no connection is added or reaped, so connections_ can be walked
  // and cleared below without the lock.
  acceptor_.join();
  {
    // Also interrupts a send that a client who stopped reading holds up.
    std::lock_guard lock(mutex_);
    for (auto& c : connections_) {
      // Under the lock because each connection thread closes its socket and sets fd to -1 under
      // the same lock, so a descriptor number already reused is never shut down.
      if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
    }
  }
  for (auto& c : connections_) c->thread.join();
  connections_.clear();
  ::close(listen_fd_);
  ::close(stop_fd_);
}

// Moves finished connections out under the lock and joins them after releasing it, because a
// finishing thread takes mutex_ as its last step.
void TestHttpServer::reap_finished() {
  std::list<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      // The next position is taken first, since splice moves `it` into the other list.
      auto next = std::next(it);
      if ((*it)->done) finished.splice(finished.end(), connections_, it);
      it = next;
    }
  }
  for (auto& c : finished) c->thread.join();
}

void TestHttpServer::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    const int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    // A poll error or the stop signal ends the loop.
    if (n < 0 || fds[0].revents != 0) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Finished threads are collected only when a new connection arrives, or by stop.
    reap_finished();
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    // The list holds a unique_ptr, so this reference stays valid after the move.
    Connection& c = *connection;
    {
      std::lock_guard lock(mutex_);
      connections_.push_back(std::move(connection));
    }
    // The thread starts only after the connection is in the list, so stop always finds and joins
    // it.
    c.thread = std::thread([this, &c] {
      serve(c);
      std::lock_guard lock(mutex_);
      ::close(c.fd);
      c.fd = -1;
      c.done = true;
    });
  }
}

Handler TestHttpServer::handler_for(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = routes_.find(path);
  // The handler is returned by value, so it runs after the lock is released.
  if (it != routes_.end()) return it->second;
  const Handler* longest = nullptr;
  std::size_t longest_size = 0;
  for (const auto& [route, handler] : routes_) {
    if (!route.ends_with('*')) continue;
    const std::string_view prefix = std::string_view(route).substr(0, route.size() - 1);
    if (path.starts_with(prefix) && (longest == nullptr || prefix.size() > longest_size)) {
      longest = &handler;
      longest_size = prefix.size();
    }
  }
  if (longest != nullptr) return *longest;
  return [](const RecordedRequest&) { return Reply::text(404, "not found"); };
}

void TestHttpServer::serve(Connection& connection) {
  const int fd = connection.fd;  // stays open until this function returns
  std::string buffer;
  std::size_t head_end;
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (buffer.size() > kMaxHead) return;
    // Asks for one byte more than it holds; a recv may bring more, including body bytes, which are
    // kept below.
    if (!read_until_size(fd, stop_fd_, buffer, buffer.size() + 1)) return;
  }
  auto request = wire::parse_request_head(std::string_view(buffer).substr(0, head_end));
  if (!request) {
    // A head that cannot be parsed gets a 400 and the connection ends.
    send_all(fd, wire::response_head(Reply::text(400, "")));
    return;
  }
  std::size_t body_size = 0;
  if (const auto length = request->header("content-length")) {
    // A value that is not a number reads as 0, meaning no body.
    body_size = std::strtoull(length->c_str(), nullptr, 10);
  }
  if (body_size > kMaxRequestBody) return;
  std::string rest = buffer.substr(head_end + 4);
  // Bytes past the declared body length are discarded.
  if (!read_until_size(fd, stop_fd_, rest, body_size)) return;
  request->body = rest.substr(0, body_size);

  const Handler handler = handler_for(request->path());
  {
    std::lock_guard lock(mutex_);
    // Recorded before the handler runs, so wait_for_requests counts a request even when its reply
    // never comes.
    requests_.push_back(*request);
  }
  arrived_.notify_all();

  const Reply reply = handler(*request);
  if (reply.never_answer) {
    // Holds the connection open, sending nothing, until the client leaves or the server stops.
    wait_on(fd, stop_fd_, std::nullopt, false);
    return;
  }
  if (reply.delay_before_head.count() > 0 &&
      wait_on(fd, stop_fd_, reply.delay_before_head, false) != Woke::timeout) {
    return;
  }
  if (!send_all(fd, wire::response_head(reply))) return;
  // A HEAD request gets the response head only.
  const std::string_view body = request->method == "HEAD" ? "" : std::string_view(reply.body);
  if (reply.stall_after) {
    // Sends at most `stall_after` body bytes, then holds the connection open without finishing.
    if (!send_all(fd, body.substr(0, std::min(*reply.stall_after, body.size())))) return;
    wait_on(fd, stop_fd_, std::nullopt, false);
    return;
  }
  if (reply.drip_interval.count() > 0) {
    for (const char byte : body) {
      // Waits one interval before every byte, so a 3-byte body at 100 ms takes about 300 ms; a
      // client leaving or a stop cuts it short.
      if (wait_on(fd, stop_fd_, reply.drip_interval, false) != Woke::timeout) return;
      if (!send_all(fd, std::string_view(&byte, 1))) return;
    }
  } else if (!send_all(fd, body)) {
    // Shutting the write side lets the client see the end of the body; the thread then closes the
    // socket.
    return;
  }
  ::shutdown(fd, SHUT_WR);
}

}  // namespace orvane::test
