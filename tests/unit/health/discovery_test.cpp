#include "health/discovery.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "host_test_env.h"
#include "support/listening_sockets.h"
#include "platform/service.h"
#include "support/test_http_server.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::ListeningChild;
using test::LocalListener;
using test::Reply;
using test::TestHttpServer;

constexpr std::chrono::milliseconds kGenerous = 30s;
const std::string kDesktop = R"({"success":true,"data":{"mode":"desktop","version":"1.4.0"}})";

// The test's own process holds the server's listener, so "the service" is this process.
ServiceStatus this_process() { return {.running = true, .pid = static_cast<uint32_t>(::getpid())}; }

class Discovery : public testing::Test {
 protected:
  void SetUp() override {
    server_.route("/api/health", Reply::text(200, "ok"));
    server_.route("/api/version", Reply::json(kDesktop));
    set_service(this_process());
    address_ = *Url::parse(server_.url("/"));
  }
  // Stands in for the service manager; none is an unknown service or a manager out of reach.
  void set_service(std::optional<ServiceStatus> status) {
    service_ = [this, status](std::string_view name) -> Result<ServiceStatus> {
      asked_.emplace_back(name);
      if (!status) return fail("Unit OrvaneServer.service not loaded.");
      return *status;
    };
  }

  std::vector<std::string> log() const { return home_.log_messages(); }
  std::string not_desktop() const {
    return "discovery: " + server_.url("/") + " answered but is not a Orvane desktop server";
  }
  std::string not_service() const {
    return "discovery: " + server_.url("/") +
           " is not served (only) by the OrvaneServer service; not adopting it";
  }

  test::PrivateHome home_;
  TestHttpServer server_;
  Url address_;
  std::vector<std::string> asked_;
  ServiceQuery service_;
};

TEST_F(Discovery, AdoptsAHealthyDesktopServerOfTheRunningService) {
  EXPECT_TRUE(discover_local_server(address_, kGenerous, service_));
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(asked_, std::vector<std::string>{"OrvaneServer"});
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/api/health");
  EXPECT_EQ(requests[1].target, "/api/version");
}

TEST_F(Discovery, RefusesSilentlyWhatDidNotAnswerAsAServer) {
  const std::string valid_but_padded = kDesktop + std::string(kMaxVersionBody, ' ');
  const struct {
    const char* what;
    Reply health;
    Reply version;
  } cases[] = {
      {"unhealthy", Reply::text(503, ""), Reply::json(kDesktop)},
      {"health never answers", Reply{.never_answer = true}, Reply::json(kDesktop)},
      {"version status 500", Reply::text(200, ""), Reply::json(kDesktop, 500)},
      {"version status 404", Reply::text(200, ""), Reply::json(kDesktop, 404)},
      {"version body above 1 MiB", Reply::text(200, ""), Reply::json(valid_but_padded)},
      {"version body stalls", Reply::text(200, ""),
       Reply{.status = 200, .body = kDesktop, .stall_after = 10}},
      {"version never answers", Reply::text(200, ""), Reply{.never_answer = true}},
  };
  for (const auto& c : cases) {
    server_.route("/api/health", c.health);
    server_.route("/api/version", c.version);
    EXPECT_FALSE(discover_local_server(address_, 500ms, service_)) << c.what;
  }
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(asked_.empty());
}

TEST_F(Discovery, AVersionBodyOfExactlyTheCapIsRead) {
  server_.route("/api/version",
                Reply::json(kDesktop + std::string(kMaxVersionBody - kDesktop.size(), ' ')));
  EXPECT_TRUE(discover_local_server(address_, kGenerous, service_));
}

TEST_F(Discovery, RefusesAndLogsAnAnswerThatIsNoDesktopServer) {
  const char* bodies[] = {
      R"({"success":true,"data":{"mode":"Desktop","version":"1.4.0"}})",
      R"({"success":"true","data":{"mode":"desktop","version":"1.4.0"}})",
      R"({"success":true,"data":{"mode":"desktop","version":"v1.4.0"}})",
      R"({"success":true,"data":{"mode":"desktop","version":"1.4"}})",
      "<html>a web server</html>",
      "",
  };
  for (const char* body : bodies) {
    server_.route("/api/version", Reply::json(body));
    EXPECT_FALSE(discover_local_server(address_, kGenerous, service_)) << body;
  }
  EXPECT_EQ(log(), std::vector<std::string>(std::size(bodies), not_desktop()));
  EXPECT_TRUE(asked_.empty());
}

TEST_F(Discovery, AcceptsBuildMetadataAndSpacesAroundTheVersion) {
  for (const char* version : {"2.3.0+build.7", " 2.3.0+build.7 ", "1.4.0-rc.1"}) {
    server_.route(
        "/api/version",
        Reply::json(std::string(R"({"success":true,"data":{"mode":"desktop","version":")") +
                    version + R"("}})"));
    EXPECT_TRUE(discover_local_server(address_, kGenerous, service_)) << version;
  }
  EXPECT_TRUE(log().empty());
}

TEST_F(Discovery, AdoptsOnlyWhatTheRunningServiceAloneServes) {
  const auto pid = static_cast<uint32_t>(::getpid());
  const struct {
    const char* what;
    std::optional<ServiceStatus> service;
  } cases[] = {
      {"service unknown or manager unreachable", std::nullopt},
      {"service stopped", ServiceStatus{.running = false, .pid = pid}},
      {"service running without a process", ServiceStatus{.running = true, .pid = 0}},
      {"server is a plain process, the service another", ServiceStatus{.running = true, .pid = 1}},
  };
  for (const auto& c : cases) {
    set_service(c.service);
    EXPECT_FALSE(discover_local_server(address_, kGenerous, service_)) << c.what;
  }
  EXPECT_EQ(log(), std::vector<std::string>(std::size(cases), not_service()));
}

TEST_F(Discovery, AnotherProcessListeningOnThePortInTheOtherFamilyIsRefused) {
  ListeningChild intruder(AF_INET6, server_.port());
  ASSERT_TRUE(intruder.ok());
  EXPECT_FALSE(discover_local_server(address_, kGenerous, service_));
  EXPECT_EQ(log(), std::vector<std::string>{not_service()});
}

TEST_F(Discovery, TheServiceListeningInBothFamiliesIsAdopted) {
  LocalListener also_ipv6(AF_INET6, server_.port());
  ASSERT_TRUE(also_ipv6.ok());
  EXPECT_TRUE(discover_local_server(address_, kGenerous, service_));
  EXPECT_TRUE(log().empty());
}

TEST_F(Discovery, ALogLineNeverShowsThePassword) {
  set_service(std::nullopt);
  const Url with_password =
      *Url::parse("http://clerk:s3cret@127.0.0.1:" + std::to_string(server_.port()) + "/");
  EXPECT_FALSE(discover_local_server(with_password, kGenerous, service_));
  EXPECT_EQ(log(), std::vector<std::string>{not_service()});
}

// A desktop user cannot see which process of another user holds a socket. Discovery then
// goes by the socket's owner: the service's user may hold the port, nobody else.
constexpr uid_t kTerminalUser = 65534;  // the terminal's desktop user
constexpr uid_t kNeighbourUser = 65533;

// Runs discovery in a program of its own that gives up root for the terminal's user, with
// this process as the service; its answer.
std::optional<bool> discover_as_terminal_user(const Url& address) {
  const std::string program = ORVANE_DISCOVER_AS_USER;
  const std::string user = std::to_string(kTerminalUser);
  const std::string url = address.href();
  const std::string service = std::to_string(::getpid());
  const pid_t child = ::fork();
  if (child == 0) {
    // The copies of this process's sockets would make the child a holder itself.
    ::close_range(3, ~0u, 0);
    ::execl(program.c_str(), program.c_str(), user.c_str(), url.c_str(), service.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return {};
  if (WEXITSTATUS(status) > 1) return {};
  return WEXITSTATUS(status) == 0;
}

TEST_F(Discovery, ADesktopUserAdoptsTheServiceOfAnotherUserAndRefusesItsNeighbour) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run the terminal and the listeners as two other users";
  }
  // The service is this test process (root); the terminal runs as an unprivileged user.
  {
    LocalListener also_ipv6(AF_INET6, server_.port());
    ASSERT_TRUE(also_ipv6.ok());
    EXPECT_EQ(discover_as_terminal_user(address_), std::optional<bool>(true))
        << "the service's own sockets, unseen";
  }
  ListeningChild neighbour(AF_INET6, server_.port(), kNeighbourUser);
  ASSERT_TRUE(neighbour.ok());
  EXPECT_EQ(discover_as_terminal_user(address_), std::optional<bool>(false))
      << "a socket of another user on the same port";
}

}  // namespace
}  // namespace orvane
