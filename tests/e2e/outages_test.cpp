// A shop server that goes down and comes back, again and again: the connection monitor warns
// exactly once per outage. In process, with the monitor's rhythm shortened.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>

#include "shell/app.h"
#include "shell/dialogs.h"
#include "shell/gtk/test_probe/testing.h"
#include "support/files.h"
#include "support/terminal_app.h"
#include "support/test_http_server.h"
#include "terminal/main_window/connection_monitor.h"
#include "terminal/terminal_state.h"
#include "xserver.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Reply;

// Counts the warnings and answers each with "Retry now", as a clerk who waits would.
class CountingDialogs : public shell::DialogFacility {
 public:
  shell::MessageAnswer warning(std::string title, std::string, std::string,
                               std::string) override {
    titles.push_back(std::move(title));
    return shell::MessageAnswer::FirstButton;
  }
  std::optional<std::string> save_file(std::string) override { return std::nullopt; }

  std::vector<std::string> titles;  // main thread only
};

TEST(ConnectionOutages, TwentyOutagesGiveExactlyTwentyWarnings) {
  e2e::XServer x;
  ::setenv("DISPLAY", x.display().c_str(), 1);
  const test::TempDir folder;
  const fs::path& root = folder.path();
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    fs::create_directories(root / name);
    ::setenv(name, (root / name).c_str(), 1);
  }

  test::TestHttpServer server;
  server.route("/api/health", Reply::text(204, ""));
  server.route("/api/version",
               Reply::json(R"({"success":true,"data":{"mode":"desktop","version":"1.0.0"}})"));
  const auto count = [&](const std::string& target) {
    const auto requests = server.requests();
    return std::count_if(requests.begin(), requests.end(),
                         [&](const auto& r) { return r.target == target; });
  };

  auto dialogs = std::make_shared<CountingDialogs>();
  auto state = std::make_shared<TerminalState>();
  shell::AppBuilder builder;
  builder.facility(dialogs);
  builder.facility(state);
  const auto app = test::start_terminal_app(builder);
  ASSERT_TRUE(app);

  state->set_timings({.monitor_interval = 5ms});
  std::thread(monitor_connection, app->handle(), *Url::parse(server.url("/"))).detach();
  const auto pump = [](const std::function<bool()>& done) {
    return shell::testing::pump_until(done, 60s);
  };

  constexpr int kOutages = 20;
  for (int outage = 1; outage <= kOutages; ++outage) {
    SCOPED_TRACE("outage " + std::to_string(outage));
    server.route("/api/health", Reply::text(503, ""));
    ASSERT_TRUE(pump([&] { return static_cast<int>(dialogs->titles.size()) == outage; }));
    // However long it lasts, the same outage warns no more.
    const auto failed = count("/api/health");
    ASSERT_TRUE(pump([&] { return count("/api/health") >= failed + 4; }));
    server.route("/api/health", Reply::text(204, ""));
    const auto versions = count("/api/version");
    ASSERT_TRUE(pump([&] { return count("/api/version") > versions; })) << "no healthy check";
    EXPECT_EQ(static_cast<int>(dialogs->titles.size()), outage);
  }
  EXPECT_EQ(dialogs->titles, std::vector<std::string>(kOutages, "Connection lost"));

  // The monitor has no stop; it is calmed down before the program ends.
  state->set_timings({.monitor_interval = 1h});
}

}  // namespace
}  // namespace orvane
