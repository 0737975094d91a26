// The exit request that terminal_exit, the dialogs' "Exit" and the signals end in: the exit
// event stops the print host, helpers included, before the program ends. In process.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "host/print_host.h"
#include "host_test_env.h"
#include "shell/app.h"
#include "support/terminal_app.h"
#include "terminal/main_window/run_event_hook.h"
#include "xserver.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

TEST(ExitRequest, TheExitEventStopsThePrintHostAndItsHelpers) {
  e2e::XServer x;
  ::setenv("DISPLAY", x.display().c_str(), 1);
  test::PrivateHome home;
  test::FakeHostFolder host(home.root() / "app");
  host.plan({"fork-helper"});
  const std::string marker = test::mark_environment("ORVANE_EXIT_TEST_MARK");

  shell::AppBuilder builder;
  builder.facility(host.shared_print_host());
  const auto app = test::start_terminal_app(builder, run_event_hook);
  ASSERT_TRUE(app);

  host.print_host().start(*Url::parse("http://127.0.0.1:5199/"),
                          R"({"name":"","serverUrl":"","token":"t"})", "0.8.2");
  ASSERT_TRUE(test::wait_until([&] { return fs::exists(host.run_file(1, "helper")); }));
  ASSERT_EQ(test::processes_with_environment(marker, host.host()).size(), 2u);

  app->handle().exit(0);
  EXPECT_EQ(app->run_until_exit(), 0);
  EXPECT_TRUE(test::processes_with_environment(marker, host.host()).empty());
  const auto lines = home.log_messages();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "host: print host stopped"), lines.end());
  ::unsetenv("ORVANE_EXIT_TEST_MARK");
}

}  // namespace
}  // namespace orvane
