#include "terminal/main_window/connection_monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/http_client.h"
#include "support/test_http_server.h"

namespace orvane {
namespace {

using test::Reply;
using test::TestHttpServer;
using namespace std::chrono_literals;

// The first request of a process loads the HTTP client's modules, which on a loaded machine
// (under ThreadSanitizer above all) can take the version read's own time-out. Paid beside the
// server under test, the read judges only what that server answers.
void pay_the_first_request() {
  TestHttpServer warm;
  (void)http_get({.url = warm.url("/"), .timeout = 60s, .max_body = 0});
}

struct Outcome {
  int dialogs = 0;
  std::vector<std::string> changes;  // "old -> new"
};

// Runs monitor cycles: "F" a failed health check, a version text a healthy check that read
// it, "-" a healthy check whose version read failed.
Outcome run(const std::vector<std::string>& cycles) {
  MonitorState state;
  Outcome outcome;
  for (const auto& c : cycles) {
    if (c == "F") {
      if (count_failed_check(state)) ++outcome.dialogs;
      continue;
    }
    const std::optional<std::string> version = c == "-" ? std::nullopt : std::optional(c);
    if (auto before = count_healthy_check(state, version)) outcome.changes.push_back(*before + " -> " + c);
  }
  return outcome;
}

TEST(ConnectionMonitor, WarnsOnTheThirdFailureInARowOncePerOutage) {
  const struct {
    const char* name;
    std::vector<std::string> cycles;
    int dialogs;
  } cases[] = {
      {"two failures", {"F", "F"}, 0},
      {"three failures", {"F", "F", "F"}, 1},
      {"an outage of ten checks", {"F", "F", "F", "F", "F", "F", "F", "F", "F", "F"}, 1},
      {"two failures then a healthy check", {"F", "F", "1.0.0", "F", "F"}, 0},
      {"two outages", {"F", "F", "F", "F", "1.0.0", "F", "F", "F"}, 2},
      {"a failed version read still ends the outage", {"F", "F", "F", "-", "F", "F", "F"}, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.cycles).dialogs, c.dialogs) << c.name;
}

TEST(ConnectionMonitor, ReportsAChangedVersionButNotTheFirstOne) {
  const struct {
    const char* name;
    std::vector<std::string> cycles;
    std::vector<std::string> changes;
  } cases[] = {
      {"the first read only stores", {"1.0.0"}, {}},
      {"the same version again", {"1.0.0", "1.0.0"}, {}},
      {"a newer version", {"1.0.0", "1.1.0"}, {"1.0.0 -> 1.1.0"}},
      {"a version going back", {"2.0.0", "1.9.0"}, {"2.0.0 -> 1.9.0"}},
      {"a failed read keeps the old version", {"1.0.0", "-", "1.0.0", "-", "1.2.0"}, {"1.0.0 -> 1.2.0"}},
      {"outages between reads", {"1.0.0", "F", "F", "F", "1.0.1"}, {"1.0.0 -> 1.0.1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.cycles).changes, c.changes) << c.name;
}

TEST(ReadServerVersion, AsksTheServersVersionPathWhateverTheStatus) {
  pay_the_first_request();
  TestHttpServer server;
  server.route("/api/version", Reply::json(R"({"success":false,"data":{"version":"3.1.0+x"}})", 404));
  const auto address = *Url::parse(server.url("/app/?a=1#frag"));
  EXPECT_EQ(read_server_version(address), std::optional<std::string>("3.1.0"));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/api/version");
}

TEST(ReadServerVersion, AnOversizedOrMissingAnswerGivesNothing) {
  pay_the_first_request();
  TestHttpServer server;
  std::string huge = R"({"data":{"version":"1.0.0"},"pad":")" + std::string(2 * 1024 * 1024, 'x') + "\"}";
  server.route("/api/version", Reply::json(huge));
  const auto address = *Url::parse(server.url("/"));
  EXPECT_EQ(read_server_version(address), std::nullopt);

  server.stop();
  EXPECT_EQ(read_server_version(address), std::nullopt);
}

}  // namespace
}  // namespace orvane
