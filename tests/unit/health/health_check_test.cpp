#include "health/health_check.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_http_server.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::Reply;
using test::TestHttpServer;

constexpr std::chrono::milliseconds kGenerous = 30s;

Url url(const std::string& text) {
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : Url{};
}

std::string base(const TestHttpServer& server) {
  return "http://127.0.0.1:" + std::to_string(server.port());
}

TEST(CheckHealth, AnyTwoHundredIsHealthyAndOtherStatusesAreNamed) {
  TestHttpServer server;
  server.route("/moved", Reply::text(200, "moved here"));
  const struct {
    Reply reply;
    std::optional<std::string> error;  // none: healthy
  } cases[] = {
      {Reply::text(200, "ok"), std::nullopt},
      {Reply::text(204, ""), std::nullopt},
      {Reply::text(299, ""), std::nullopt},
      {Reply::redirect(301, "/moved"), std::nullopt},
      {Reply::text(300, ""), "server returned HTTP 300"},
      {Reply::text(404, "no"), "server returned HTTP 404"},
      {Reply::text(500, ""), "server returned HTTP 500"},
      {Reply::text(503, "starting"), "server returned HTTP 503"},
  };
  for (const auto& c : cases) {
    server.route("/api/health", c.reply);
    const auto health = check_health(url(base(server) + "/"), kGenerous);
    if (!c.error) {
      EXPECT_TRUE(health) << c.reply.status << ": " << health.error().text();
      continue;
    }
    ASSERT_FALSE(health) << c.reply.status;
    EXPECT_EQ(health.error().kind, HealthError::Kind::Status);
    EXPECT_EQ(health.error().status, c.reply.status);
    EXPECT_EQ(health.error().text(), *c.error);
  }
}

TEST(CheckHealth, AHeadInTimeIsHealthyEvenWhenTheBodyNeverEnds) {
  TestHttpServer server;
  server.route("/api/health", Reply{.status = 200,
                                    .headers = {{"Content-Length", "1000000"}},
                                    .body = "{",
                                    .stall_after = 1});
  // A check that waited for the body would run into the generous time-out and fail.
  const auto health = check_health(url(base(server) + "/"), kGenerous);
  EXPECT_TRUE(health) << health.error().text();
}

TEST(CheckHealth, AServerThatDoesNotAnswerInTimeIsANetworkError) {
  TestHttpServer server;
  server.route("/api/health", Reply{.never_answer = true});
  const auto health = check_health(url(base(server) + "/"), 300ms);
  ASSERT_FALSE(health);
  EXPECT_EQ(health.error().kind, HealthError::Kind::Network);
  // Nothing says it was a time-out.
  EXPECT_EQ(health.error().text(),
            "network error: error sending request for url (" + base(server) + "/api/health)");
}

TEST(CheckHealth, AClosedPortIsANetworkError) {
  const std::string port = std::to_string(test::unused_loopback_port());
  const auto health = check_health(url("http://127.0.0.1:" + port + "/"), kGenerous);
  ASSERT_FALSE(health);
  EXPECT_EQ(health.error().kind, HealthError::Kind::Network);
  EXPECT_EQ(
      health.error().text(),
      "network error: error sending request for url (http://127.0.0.1:" + port + "/api/health)");
}

TEST(CheckHealth, ProbesTheHealthPathOfTheAddressWithItsCredentials) {
  TestHttpServer server;
  server.route("/api/health", Reply::text(200, ""));
  const std::string address =
      "http://clerk:s3cret@127.0.0.1:" + std::to_string(server.port()) + "/app/?a=1#frag";
  ASSERT_TRUE(check_health(url(address), kGenerous));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/api/health");
  EXPECT_EQ(requests[0].header("authorization"), "Basic Y2xlcms6czNjcmV0");
}

TEST(CheckHealth, CredentialsNeverReachTheErrorText) {
  TestHttpServer server;
  server.route("/api/health", Reply{.never_answer = true});
  const auto health = check_health(
      url("http://clerk:s3cret@127.0.0.1:" + std::to_string(server.port()) + "/"), 300ms);
  ASSERT_FALSE(health);
  EXPECT_EQ(health.error().text(),
            "network error: error sending request for url (" + base(server) + "/api/health)");
}

TEST(CheckHealth, AddressesThatCannotBeProbed) {
  const struct {
    const char* address;
    const char* text;
  } cases[] = {
      {"mailto:pos@example.com",
       "network error: bad URL: relative URL with a cannot-be-a-base base"},
      {"ftp://files:5199/", "network error: builder error for url (ftp://files:5199/api/health)"},
  };
  for (const auto& c : cases) {
    const auto health = check_health(url(c.address), kGenerous);
    ASSERT_FALSE(health) << c.address;
    EXPECT_EQ(health.error().kind, HealthError::Kind::Network);
    EXPECT_EQ(health.error().text(), c.text);
  }
}

}  // namespace
}  // namespace orvane
