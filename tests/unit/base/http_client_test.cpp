#include "base/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/test_http_server.h"

namespace orvane {
namespace {

using std::chrono::milliseconds;
using test::RecordedRequest;
using test::Reply;
using test::TestHttpServer;
using namespace std::chrono_literals;

// Long enough never to matter on a slow machine; a test that would wait for it has failed.
constexpr milliseconds kGenerous = 30s;
// For the cases that must run into the time-out.
constexpr milliseconds kShort = 300ms;

std::string with_credentials(const TestHttpServer& server, std::string_view userinfo,
                             std::string_view path) {
  return "http://" + std::string(userinfo) + "@127.0.0.1:" + std::to_string(server.port()) +
         std::string(path);
}

Result<HttpResponse> get(std::string url, milliseconds timeout = kGenerous,
                         std::size_t max_body = 1024 * 1024) {
  return http_get(HttpRequest{.url = std::move(url), .timeout = timeout, .max_body = max_body});
}

// Answers one connection with fixed bytes, for heads the test server does not write.
class CannedServer {
 public:
  explicit CannedServer(std::string answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      std::string request;
      char chunk[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(connection, chunk, sizeof chunk);
        if (n <= 0) break;
        request.append(chunk, static_cast<std::size_t>(n));
      }
      for (std::size_t sent = 0; sent < answer_.size();) {
        const ssize_t n = ::write(connection, answer_.data() + sent, answer_.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(connection);
    });
  }
  ~CannedServer() {
    ::shutdown(listener_, SHUT_RDWR);  // ends an accept that nobody came to
    thread_.join();
    ::close(listener_);
  }
  CannedServer(const CannedServer&) = delete;
  CannedServer& operator=(const CannedServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  std::string answer_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

TEST(HttpClient, AnswersCarryStatusHeadersAndBody) {
  TestHttpServer server;
  struct Case {
    int status;
    std::string body;
  };
  const Case cases[] = {{200, "healthy"}, {204, ""}, {404, "no such page"}, {503, "later"}};
  for (const auto& c : cases) {
    server.route("/x", Reply{.status = c.status,
                             .headers = {{"X-Mixed-Case", "one"}, {"x-mixed-case", "two"}},
                             .body = c.body});
    const auto answer = get(server.url("/x"));
    ASSERT_TRUE(answer) << c.status << ": " << answer.error().message;
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->body, c.body);
    EXPECT_EQ(answer->headers.at("x-mixed-case"), "one, two");
    EXPECT_EQ(answer->headers.at("content-length"), std::to_string(c.body.size()));
  }
}

TEST(HttpClient, InterimAnswersAreSkipped) {
  const char* final_answer =
      "HTTP/1.1 200 OK\r\nX-Final: yes\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
  for (const std::string interim :
       {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"}) {
    CannedServer server(interim + final_answer);
    const auto answer = get(server.url());
    ASSERT_TRUE(answer) << interim << answer.error().message;
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "ok");
    EXPECT_EQ(answer->headers.at("x-final"), "yes");
    EXPECT_FALSE(answer->headers.contains("link")) << interim;
  }
}

TEST(HttpClient, SendsPathAndQueryButNeverTheFragment) {
  TestHttpServer server;
  ASSERT_TRUE(http_get({.url = server.url("/a/b?x=1&y=%20#frag"),
                        .headers = {{"X-Test", "yes"}},
                        .timeout = kGenerous}));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/a/b?x=1&y=%20");
  EXPECT_EQ(requests[0].header("x-test"), "yes");
  EXPECT_FALSE(requests[0].header("authorization"));
}

TEST(HttpClient, FailuresBeforeTheHeadAreSendingErrors) {
  TestHttpServer server;
  server.route("/never", Reply{.never_answer = true});
  server.route("/late", Reply{.status = 200, .delay_before_head = 60s});
  const std::string closed =
      "http://127.0.0.1:" + std::to_string(test::unused_loopback_port()) + "/api/health";
  for (const std::string& url : {server.url("/never"), server.url("/late"), closed}) {
    const auto answer = get(url, kShort);
    ASSERT_FALSE(answer) << url;
    EXPECT_EQ(answer.error().message, "error sending request for url (" + url + ")");
  }
}

TEST(HttpClient, AHeadThatComesInTimeIsAnAnswer) {
  TestHttpServer server;
  server.route("/slow", Reply{.status = 200, .body = "ok", .delay_before_head = 50ms});
  server.route("/drip", Reply{.status = 200, .body = "drip", .drip_interval = 20ms});
  for (const char* path : {"/slow", "/drip"}) {
    const auto answer = get(server.url(path));
    ASSERT_TRUE(answer) << path << ": " << answer.error().message;
    EXPECT_EQ(answer->status, 200);
  }
  EXPECT_EQ(get(server.url("/drip"))->body, "drip");
}

TEST(HttpClient, HeadOnlyReturnsWhileTheBodyStalls) {
  TestHttpServer server;
  server.route("/stall", Reply{.status = 200,
                               .headers = {{"Content-Length", "100000"}},
                               .body = "partial",
                               .stall_after = 7});
  server.route("/stall-at-once", Reply{.status = 503, .body = "never sent", .stall_after = 0});
  server.route("/moved", Reply::redirect(302, "/stall"));
  const struct {
    const char* path;
    long status;
  } cases[] = {{"/stall", 200}, {"/stall-at-once", 503}, {"/moved", 200}};
  for (const auto& c : cases) {
    // With the generous time-out a client that waited for the body would fail the case.
    const auto answer = get(server.url(c.path), kGenerous, /*max_body=*/0);
    ASSERT_TRUE(answer) << c.path << ": " << answer.error().message;
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->body, "");
  }
}

// The time-out bounds the whole exchange, so on a slow machine (a sanitizer build, a loaded
// CI host) even the client's set-up can eat a short one before the head comes. Longer and
// longer time-outs are tried until one leaves room for the head; only what the body does
// decides from then on, and a body that never completes in time must be a read failure. A
// time-out that ran out before the head may only ever be a sending error.
void expect_the_body_to_run_out(const std::string& url) {
  // Loads what the client loads once per process, and shows the head comes at all.
  ASSERT_TRUE(get(url, kGenerous, /*max_body=*/0));
  for (milliseconds timeout = kShort;; timeout = std::min(timeout * 2, kGenerous)) {
    const auto answer = get(url, timeout);
    ASSERT_FALSE(answer) << url << " answered within " << timeout.count() << " ms";
    const std::string& message = answer.error().message;
    if (message == "error reading response body for url (" + url + ")") return;
    ASSERT_EQ(message, "error sending request for url (" + url + ")");
    ASSERT_LT(timeout, kGenerous) << "the head of " << url << " never came in time";
  }
}

TEST(HttpClient, AStalledBodyThatMustBeReadIsAReadFailure) {
  TestHttpServer server;
  server.route("/stall", Reply{.status = 200, .body = "0123456789", .stall_after = 3});
  expect_the_body_to_run_out(server.url("/stall"));
}

TEST(HttpClient, TheTimeOutBoundsABodyThatKeepsComing) {
  TestHttpServer server;
  // Every byte comes well within any per-read limit; only the whole exchange runs out. The
  // drip outlasts the longest time-out tried, however fast the machine is.
  constexpr milliseconds kDrip = 50ms;
  server.route("/drip", Reply{.status = 200,
                              .body = std::string(2 * (kGenerous / kDrip), 'x'),
                              .drip_interval = kDrip});
  expect_the_body_to_run_out(server.url("/drip"));
}

TEST(HttpClient, BodiesArriveAsTheServerSentThem) {
  TestHttpServer server;
  // "raw bytes" compressed with gzip; the client asks for no encoding and decodes none.
  const std::string gzipped(
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x2b\x4a\x2c\x57\x48\xaa"
      "\x2c\x49\x2d\x06\x00\x98\x00\xc5\x7d\x09\x00\x00\x00",
      29);
  server.route("/packed",
               Reply{.status = 200, .headers = {{"Content-Encoding", "gzip"}}, .body = gzipped});
  const auto answer = get(server.url("/packed"));
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->body, gzipped);
  EXPECT_EQ(answer->headers.at("content-encoding"), "gzip");
  EXPECT_FALSE(server.requests().at(0).header("accept-encoding"));
}

TEST(HttpClient, AChallengeIsTheAnswer) {
  TestHttpServer server;
  server.route("/locked", Reply{.status = 401,
                                .headers = {{"WWW-Authenticate", "Basic realm=\"shop\""}},
                                .body = "who?"});
  for (const std::string& url :
       {server.url("/locked"), with_credentials(server, "clerk:wrong", "/locked")}) {
    const auto answer = get(url);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->status, 401);
    EXPECT_EQ(answer->body, "who?");
  }
  // Nothing asked again on its own, with or without credentials.
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(HttpClient, BodiesAboveTheCapAreReadFailures) {
  TestHttpServer server;
  constexpr std::size_t cap = 64 * 1024;
  server.route("/fits", Reply::text(200, std::string(cap, 'a')));
  server.route("/too-big", Reply::text(200, std::string(cap + 1, 'a')));
  const auto fits = get(server.url("/fits"), kGenerous, cap);
  ASSERT_TRUE(fits) << fits.error().message;
  EXPECT_EQ(fits->body.size(), cap);
  const auto too_big = get(server.url("/too-big"), kGenerous, cap);
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().message,
            "error reading response body for url (" + server.url("/too-big") + ")");
  // The largest cap there is means no cap at all.
  const auto uncapped = get(server.url("/too-big"), kGenerous, SIZE_MAX);
  ASSERT_TRUE(uncapped) << uncapped.error().message;
  EXPECT_EQ(uncapped->body.size(), cap + 1);
}

TEST(HttpClient, FollowsUpToTenRedirects) {
  TestHttpServer server;
  for (int i = 0; i < 11; ++i) {
    // Absolute and relative targets, and every status that redirects.
    const int statuses[] = {301, 302, 303, 307, 308};
    const std::string next = "/hop" + std::to_string(i + 1);
    server.route("/hop" + std::to_string(i),
                 Reply::redirect(statuses[i % 5], i % 2 ? server.url(next) : next));
  }
  server.route("/hop10", Reply::text(200, "arrived"));
  const auto ten = get(server.url("/hop0"));
  ASSERT_TRUE(ten) << ten.error().message;
  EXPECT_EQ(ten->body, "arrived");
  EXPECT_EQ(server.requests().size(), 11u);

  server.route("/hop10", Reply::redirect(302, "/hop11"));
  server.route("/hop11", Reply::text(200, "one too far"));
  const auto eleven = get(server.url("/hop0"));
  ASSERT_FALSE(eleven);
  EXPECT_EQ(eleven.error().message,
            "error following redirect for url (" + server.url("/hop10") + ")");
}

TEST(HttpClient, ARedirectLoopEnds) {
  TestHttpServer server;
  server.route("/a", Reply::redirect(302, "/b"));
  server.route("/b", Reply::redirect(302, "/a"));
  const auto answer = get(server.url("/a"));
  ASSERT_FALSE(answer);
  // The eleventh redirect comes from /a again.
  EXPECT_EQ(answer.error().message, "error following redirect for url (" + server.url("/a") + ")");
}

TEST(HttpClient, RefusesRedirectsToUnusableTargets) {
  TestHttpServer server;
  for (const char* target : {"ftp://127.0.0.1/file", "file:///etc/passwd", "javascript:alert(1)",
                             "data:text/plain,hi", "http://[::1"}) {
    server.route("/go", Reply::redirect(302, target));
    const auto answer = get(server.url("/go"));
    ASSERT_FALSE(answer) << target;
    EXPECT_EQ(answer.error().message,
              "error following redirect for url (" + server.url("/go") + ")")
        << target;
  }
  EXPECT_EQ(server.requests().size(), 5u);
}

TEST(HttpClient, ARedirectWithoutTargetIsTheAnswer) {
  TestHttpServer server;
  server.route("/nowhere", Reply::text(302, "stay"));
  const auto answer = get(server.url("/nowhere"));
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->status, 302);
  EXPECT_EQ(answer->body, "stay");
}

TEST(HttpClient, UserInformationTravelsAsBasicAuthorisation) {
  TestHttpServer server;
  const struct {
    const char* userinfo;
    const char* header;
  } cases[] = {
      {"clerk:s3cret", "Basic Y2xlcms6czNjcmV0"},        // clerk:s3cret
      {"clerk", "Basic Y2xlcms6"},                       // clerk:
      {"cl%20erk:p%40ss", "Basic Y2wgZXJrOnBAc3M="},     // "cl erk:p@ss", decoded first
      {":only-password", "Basic Om9ubHktcGFzc3dvcmQ="},  // :only-password
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(get(with_credentials(server, c.userinfo, "/")));
    const auto requests = server.requests();
    EXPECT_EQ(requests.back().header("authorization"), c.header) << c.userinfo;
    EXPECT_EQ(requests.back().target, "/");
  }
}

TEST(HttpClient, CredentialsStayWithTheirOrigin) {
  TestHttpServer server;
  TestHttpServer elsewhere;
  server.route("/same", Reply::redirect(302, "/final"));
  server.route("/away", Reply::redirect(302, elsewhere.url("/final")));
  ASSERT_TRUE(get(with_credentials(server, "clerk:s3cret", "/same")));
  ASSERT_TRUE(http_get({.url = with_credentials(server, "clerk:s3cret", "/away"),
                        .headers = {{"Cookie", "a=b"}, {"X-Kept", "1"}},
                        .timeout = kGenerous}));

  const auto here = server.requests();
  ASSERT_EQ(here.size(), 3u);
  EXPECT_EQ(here[1].target, "/final");
  EXPECT_EQ(here[1].header("authorization"), "Basic Y2xlcms6czNjcmV0");
  const auto there = elsewhere.requests();
  ASSERT_EQ(there.size(), 1u);
  EXPECT_FALSE(there[0].header("authorization"));
  EXPECT_FALSE(there[0].header("cookie"));
  EXPECT_EQ(there[0].header("x-kept"), "1");
}

TEST(HttpClient, ErrorTextsNeverShowCredentials) {
  TestHttpServer server;
  server.route("/never", Reply{.never_answer = true});
  server.route("/loop", Reply::redirect(302, "/loop"));
  server.route("/stall", Reply{.status = 200, .body = "abc", .stall_after = 1});
  const std::string port = std::to_string(test::unused_loopback_port());
  const std::string closed = "http://clerk:s3cret@127.0.0.1:" + port + "/x";
  const std::string urls[] = {
      closed,
      with_credentials(server, "clerk:s3cret", "/never"),
      with_credentials(server, "clerk:s3cret", "/loop"),
      with_credentials(server, "clerk:s3cret", "/stall"),
      "ftp://clerk:s3cret@127.0.0.1:" + port + "/x",
  };
  for (const auto& url : urls) {
    const auto answer = get(url, kShort);
    ASSERT_FALSE(answer) << url;
    EXPECT_EQ(answer.error().message.find("clerk"), std::string::npos) << answer.error().message;
    EXPECT_EQ(answer.error().message.find("s3cret"), std::string::npos) << answer.error().message;
    EXPECT_NE(answer.error().message.find("127.0.0.1:"), std::string::npos)
        << answer.error().message;
  }
  EXPECT_EQ(get(closed, kShort).error().message,
            "error sending request for url (http://127.0.0.1:" + port + "/x)");
}

TEST(HttpClient, SpeaksOnlyHttpAndHttps) {
  const struct {
    const char* url;
    const char* error;
  } cases[] = {
      {"ftp://127.0.0.1:5199/api/health",
       "builder error for url (ftp://127.0.0.1:5199/api/health)"},
      {"file:///etc/passwd", "builder error for url (file:///etc/passwd)"},
      {"ws://127.0.0.1:5199/", "builder error for url (ws://127.0.0.1:5199/)"},
  };
  for (const auto& c : cases) {
    const auto answer = get(c.url);
    ASSERT_FALSE(answer) << c.url;
    EXPECT_EQ(answer.error().message, c.error);
  }
}

TEST(HttpClient, AnUnparsableUrlIsABadUrl) {
  for (const char* url : {"", "not a url", "http://[::1"}) {
    const auto answer = get(url);
    ASSERT_FALSE(answer) << url;
    EXPECT_TRUE(answer.error().message.starts_with("bad URL: ")) << answer.error().message;
    EXPECT_GT(answer.error().message.size(), std::string_view("bad URL: ").size());
  }
}

}  // namespace
}  // namespace orvane
