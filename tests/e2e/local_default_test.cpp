// Start-up without any address file: the local default server on port 5199.

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "folder_events.h"
#include "support/private_system_bus.h"
#include "terminal_test.h"

namespace e2e {
namespace {

const std::string kLocalDefault = "http://localhost:5199/";
const std::string kRefusal =
    "discovery: http://localhost:5199/ is not served (only) by the OrvaneServer service; "
    "not adopting it";

TEST_F(TerminalTest, WithNoServerAnywhereTheSetupWindowFollowsTheDiscoveryWait) {
  start();
  ASSERT_TRUE(wait_window(kSplashTitle)) << "no splash window during discovery";
  ASSERT_TRUE(wait_window(kSetupTitle, 90s));
  EXPECT_TRUE(wait_until([&] { return !x_.find(kSplashTitle); }, 30s, kLookEvery));
  EXPECT_EQ(x_.windows().size(), 1u);
  EXPECT_FALSE(fs::exists(sandbox_.server_txt()));
  EXPECT_TRUE(terminal_.running());
}

TEST_F(TerminalTest, ALocalServerOutsideTheServiceIsNeverAdopted) {
  FakeShop shop(5199);
  start();
  ASSERT_TRUE(wait_window(kSetupTitle, 90s));
  EXPECT_TRUE(sandbox_.log_has(kRefusal)) << kRefusal;
  EXPECT_FALSE(fs::exists(sandbox_.server_txt()));
  EXPECT_EQ(shop.count("GET", "/?_t="), 0);
}

// The real start-up against a service manager the test steers: the program's service query
// goes over its own private system bus to the stand-in manager.
class LocalServiceTest : public TerminalTest {
 protected:
  LocalServiceTest() : bus_(sandbox_.root()) {
    sandbox_.env()["DBUS_SYSTEM_BUS_ADDRESS"] = bus_.address();
    // Opening the main window begins with reading the pairing store. An empty store is read
    // and left alone, so the moment it is opened marks that moment among the folder's events.
    fs::create_directories(sandbox_.user_dir());
    for (const auto& dir : {sandbox_.user_dir().parent_path(), sandbox_.user_dir()}) {
      ::chmod(dir.c_str(), 0700);
    }
    write_file(sandbox_.registration_dat(), "");
    files_.emplace(sandbox_.user_dir());
  }

  void SetUp() override { ASSERT_FALSE(bus_.address().empty()); }

  int refusals() const {
    const std::string log = sandbox_.debug_log();
    int n = 0;
    for (auto at = log.find(kRefusal); at != std::string::npos; at = log.find(kRefusal, at + 1)) ++n;
    return n;
  }
  // Where, among the user folder's events, the main window began to open and server.txt
  // was begun and finished.
  std::optional<std::size_t> main_window_opening() {
    return files_->first("registration.dat", IN_OPEN);
  }
  std::optional<std::size_t> server_txt_begun() {
    return files_->first("server.txt", IN_CREATE | IN_OPEN | IN_MOVED_TO);
  }
  std::optional<std::size_t> server_txt_written() {
    return files_->first("server.txt", IN_CLOSE_WRITE | IN_MOVED_TO);
  }
  // Waits for the main window on the fixture page, noting whether the splash window showed
  // meanwhile.
  bool wait_main_window(bool& splash_seen) {
    return wait_until([&] {
      splash_seen = splash_seen || x_.find(kSplashTitle).has_value();
      return x_.find(kShopTitle).has_value();
    }, 60s, 20ms);
  }
  void expect_main_window_on_local_default(FakeShop& shop) {
    const auto seen = wait_observation(shop);
    EXPECT_EQ(seen.value("origin", ""), "http://localhost:5199");
    EXPECT_EQ(seen.value("href", "").rfind(kLocalDefault + "?_t=", 0), 0u) << seen.dump();
  }

  orvane::test::PrivateSystemBus bus_;
  std::optional<FolderEvents> files_;
};

TEST_F(LocalServiceTest, TheRunningServiceOnThePortIsAdoptedAtOnce) {
  FakeShop shop(5199);
  bus_.set_service({"active", "running", shop.pid()});
  start();

  bool splash_seen = false;
  ASSERT_TRUE(wait_main_window(splash_seen));
  EXPECT_FALSE(splash_seen) << "the local server was accepted at once, yet the splash window showed";
  expect_main_window_on_local_default(shop);
  EXPECT_EQ(read_text(sandbox_.server_txt()), kLocalDefault);
  const auto written = server_txt_written();
  const auto opening = main_window_opening();
  ASSERT_TRUE(written && opening);
  EXPECT_LT(*written, *opening) << "server.txt must be written before the main window opens";
  EXPECT_EQ(refusals(), 0);
  EXPECT_TRUE(terminal_.running());
}

TEST_F(LocalServiceTest, AServiceThatComesUpBehindTheSplashIsAdoptedAfterTheMainWindowOpens) {
  FakeShop shop(5199);
  bus_.set_service({"activating", "start", shop.pid()});
  start();

  ASSERT_TRUE(wait_window(kSplashTitle)) << "no splash window while the service starts";
  // Judged twice in a row at start: once directly, once by the waiter's first probe.
  ASSERT_TRUE(wait_until([&] { return refusals() >= 2; }, 30s, kLookEvery)) << sandbox_.debug_log();
  EXPECT_FALSE(x_.find(kShopTitle));
  EXPECT_FALSE(fs::exists(sandbox_.server_txt()));

  bus_.set_service({"active", "running", shop.pid()});
  ASSERT_TRUE(wait_window(kShopTitle));
  expect_main_window_on_local_default(shop);
  EXPECT_TRUE(wait_until([&] { return !x_.find(kSplashTitle); }, 30s, kLookEvery)) << "the splash window stays";
  ASSERT_TRUE(wait_until([&] { return fs::exists(sandbox_.server_txt()); }, 30s, kLookEvery));
  EXPECT_EQ(read_text(sandbox_.server_txt()), kLocalDefault);
  const auto begun = server_txt_begun();
  const auto opening = main_window_opening();
  ASSERT_TRUE(begun && opening);
  EXPECT_LT(*opening, *begun) << "server.txt must be written after the main window opened";
  EXPECT_TRUE(terminal_.running());
}

// A second server on the port, in a process other than the service's: the test's own.
struct ForeignListener {
  const char* name;
  const char* host;
  const char* where;
};

bool ipv6_loopback_available() {
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

void PrintTo(const ForeignListener& listener, std::ostream* out) { *out << listener.host; }

class ForeignListenerTest : public LocalServiceTest,
                            public testing::WithParamInterface<ForeignListener> {};

TEST_P(ForeignListenerTest, KeepsTheServiceFromBeingAdopted) {
  httplib::Server foreign;
  // It answers as a desktop server, so that whichever address of localhost the program
  // tries, discovery gets as far as asking who listens.
  foreign.Get("/api/health", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  foreign.Get("/api/version", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"success":true,"data":{"mode":"desktop","version":"1.0.0"}})",
                    "application/json");
  });
  if (std::string(GetParam().host) == "::1" && !ipv6_loopback_available()) {
    GTEST_SKIP() << "this system has no IPv6 loopback address";
  }
  ASSERT_TRUE(foreign.bind_to_port(GetParam().host, 5199)) << "cannot listen on " << GetParam().where;
  std::thread serving([&] { foreign.listen_after_bind(); });
  struct Stop {
    httplib::Server& server;
    std::thread& thread;
    ~Stop() {
      server.stop();
      thread.join();
    }
  } stop{foreign, serving};
  // A stop before the server runs would go unnoticed and leave the thread serving.
  ASSERT_TRUE(wait_until([&] { return foreign.is_running(); }, 30s, 10ms));

  FakeShop shop(5199);
  bus_.set_service({"active", "running", shop.pid()});
  start();

  ASSERT_TRUE(wait_window(kSplashTitle)) << "no splash window during discovery";
  ASSERT_TRUE(wait_until([&] { return x_.find(kSetupTitle) || x_.find(kShopTitle); }, 90s, kLookEvery));
  ASSERT_FALSE(x_.find(kShopTitle)) << "adopted beside a listener on " << GetParam().where;
  ASSERT_TRUE(x_.find(kSetupTitle));
  EXPECT_TRUE(wait_until([&] { return !x_.find(kSplashTitle); }, 30s, kLookEvery));
  EXPECT_GE(refusals(), 2) << GetParam().where;
  EXPECT_FALSE(fs::exists(sandbox_.server_txt()));
  EXPECT_EQ(shop.count("GET", "/?_t="), 0);
  EXPECT_FALSE(main_window_opening()) << "the main window began to open";
}

INSTANTIATE_TEST_SUITE_P(
    OnThePort, ForeignListenerTest,
    testing::Values(ForeignListener{"OtherIpv4LoopbackAddress", "127.0.0.2",
                                    "another address of the IPv4 loopback net"},
                    ForeignListener{"Ipv6Loopback", "::1", "the IPv6 loopback address"}),
    [](const testing::TestParamInfo<ForeignListener>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
