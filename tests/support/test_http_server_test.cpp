// The loopback server that the HTTP tests of every area rely on.

#include "support/test_http_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

// A raw client socket connected to the server, so a test can misbehave as no HTTP client would.
class RawClient {
 public:
  explicit RawClient(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }

  bool connected() const { return connected_; }
  void send(std::string_view data) const {
    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
    // test program; a short send also fails the assertion.
    ASSERT_EQ(::send(fd_, data.data(), data.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(data.size()));
  }
  // Everything up to the server's end of the connection (or a generous deadline).
  std::string read_to_end() const {
    std::string all;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      // After 30 s of silence the text read so far comes back marked "<no end>", so a caller can
      // tell a connection the server never closed from one it did.
      if (::poll(&p, 1, 30000) <= 0) return all + "<no end>";
      char chunk[4096];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      // Zero means the server closed its end, which marks the end of the answer; an error also
      // ends the read.
      if (n <= 0) return all;
      all.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  bool connected_ = false;
};

// The handler echoes the method, the full target and the body. This shows the target keeps its
// query and the body is the Content-Length bytes that follow the head.
TEST(TestHttpServer, RecordsRequestsAndAnswersUnknownPathsWith404) {
  TestHttpServer server;
  server.route("/echo", [](const RecordedRequest& r) {
    return Reply::text(201, r.method + " " + r.target + " " + r.body);
  });
  RawClient post(server.port());
  ASSERT_TRUE(post.connected());
  post.send("POST /echo?q=1 HTTP/1.1\r\nHost: x\r\nX-One: a\r\nContent-Length: 5\r\n\r\nhello");
  const std::string answer = post.read_to_end();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 201 Created\r\n")) << answer;
  // The expected ending checks that the body follows the blank line directly, with nothing added
  // after it.
  EXPECT_TRUE(answer.ends_with("\r\n\r\nPOST /echo?q=1 hello")) << answer;

  RawClient unknown(server.port());
  unknown.send("GET /nothing HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(unknown.read_to_end().starts_with("HTTP/1.1 404 "));

  const auto requests = server.requests();
  // The unrouted request is recorded as well, after the first one.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path(), "/echo");
  // Header lookup ignores case, so "x-ONE" finds the "X-One" that was sent.
  EXPECT_EQ(requests[0].header("x-ONE"), "a");
  EXPECT_EQ(requests[0].body, "hello");
  EXPECT_EQ(requests[1].target, "/nothing");
}

// Each route holds its connection open in a different way: no answer, a one-hour delay, a stall
// after one byte, a one-hour drip, and a body too big to fit in the socket buffers.
TEST(TestHttpServer, StopEndsEveryPendingAnswer) {
  TestHttpServer server;
  server.route("/never", Reply{.never_answer = true});
  server.route("/late", Reply{.status = 200, .delay_before_head = 1h});
  server.route("/stall", Reply{.status = 200, .body = "abc", .stall_after = 1});
  server.route("/drip", Reply{.status = 200, .body = "abcdef", .drip_interval = 1h});
  // A client that never reads a big body fills the socket buffers and holds the send.
  server.route("/big", Reply::text(200, std::string(64 * 1024 * 1024, 'x')));

  std::vector<std::unique_ptr<RawClient>> clients;
  for (const char* path : {"/never", "/late", "/stall", "/drip", "/big"}) {
    clients.push_back(std::make_unique<RawClient>(server.port()));
    ASSERT_TRUE(clients.back()->connected());
    clients.back()->send(std::string("GET ") + path + " HTTP/1.1\r\n\r\n");
  }
  // The loop below checks only the first five clients (i + 1 < size), so this unfinished head only
  // has to keep stop() from hanging.
  clients.push_back(std::make_unique<RawClient>(server.port()));  // a head never finished
  clients.back()->send("GET /never HTTP/1.1\r\nHost:");
  // Waiting first means stop() finds every answer already under way rather than still being read.
  ASSERT_TRUE(server.wait_for_requests(5));

  server.stop();
  for (std::size_t i = 0; i + 1 < clients.size(); ++i) {
    // No "<no end>" means the server closed each of these connections.
    EXPECT_EQ(clients[i]->read_to_end().find("<no end>"), std::string::npos) << i;
  }
  server.stop();  // a second stop is harmless
}

TEST(TestHttpServer, ServesManyConnectionsOneAfterAnother) {
  TestHttpServer server;
  server.route("/", Reply::text(200, "ok"));
  // Two hundred connections in a row, each opened only after the previous answer ended, all
  // answered and all recorded.
  for (int i = 0; i < 200; ++i) {
    RawClient client(server.port());
    client.send("GET / HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(client.read_to_end().ends_with("\r\n\r\nok")) << i;
  }
  EXPECT_EQ(server.requests().size(), 200u);
}

// "/files/deep/two" matches both prefixes and the longer one wins. "/files/exactly" is not exact
// and falls to "/files/". "?x=1" is dropped before matching. "/file" is shorter than every prefix,
// so the 404 answer is expected.
TEST(TestHttpServer, ExactRoutesWinOverPrefixesAndTheLongestPrefixOverShorterOnes) {
  TestHttpServer server;
  server.route("/files/*", Reply::text(200, "files"));
  server.route("/files/deep/*", Reply::text(200, "deep"));
  server.route("/files/exact", Reply::text(200, "exact"));
  const struct {
    const char* target;
    const char* answer;
  } cases[] = {
      {"/files/one", "files"},       {"/files/", "files"},         {"/files/deep/two", "deep"},
      {"/files/exact", "exact"},     {"/files/exact?x=1", "exact"}, {"/files/exactly", "files"},
      {"/file", "not found"},
  };
  for (const auto& c : cases) {
    RawClient client(server.port());
    client.send(std::string("GET ") + c.target + " HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(client.read_to_end().ends_with(std::string("\r\n\r\n") + c.answer)) << c.target;
  }
}

// The first occurrence wins ("n=2" over "n=5"), a name without "=" gives "", "nn" is not "n", and
// nothing is percent-decoded.
TEST(TestHttpServer, QueryParametersAreReadByName) {
  const struct {
    const char* target;
    const char* name;
    std::optional<std::string> value;
  } cases[] = {
      {"/a?n=3", "n", "3"},          {"/a?x=1&n=2&n=5", "n", "2"}, {"/a?n=", "n", ""},
      {"/a?n", "n", ""},             {"/a?nn=1", "n", std::nullopt}, {"/a", "n", std::nullopt},
      {"/a?t=x%20y", "t", "x%20y"},
  };
  for (const auto& c : cases) {
    // A RecordedRequest built with only a target is enough, so no server is needed here.
    EXPECT_EQ(RecordedRequest{.target = c.target}.query(c.name), c.value) << c.target;
  }
}

TEST(TestHttpServer, ListensOnTheIpv6LoopbackWhenTheSystemHasOne) {
  if (!can_listen_on("::1")) GTEST_SKIP() << "no IPv6 loopback address on this system";
  TestHttpServer server("::1");
  server.route("/", Reply::text(200, "six"));
  // The IPv6 host appears in brackets, followed by the port.
  EXPECT_EQ(server.origin(), "http://[::1]:" + std::to_string(server.port()));
  // A socket of its own, because RawClient connects over IPv4 only.
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  address.sin6_port = htons(server.port());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = "GET / HTTP/1.1\r\n\r\n";
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  std::string answer;
  char chunk[4096];
  // Reads until the server closes its end; unlike read_to_end, there is no deadline here.
  for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, static_cast<std::size_t>(n));
  ::close(fd);
  EXPECT_TRUE(answer.ends_with("\r\n\r\nsix")) << answer;
  // A name that is not a numeric address cannot be listened on.
  EXPECT_FALSE(can_listen_on("not an address"));
}

}  // namespace
}  // namespace orvane::test
