// Opening a known server at start and the completions of the waits, on the real window shell.

#include <gtest/gtest.h>

#include <string>

#include "common/server_file.h"
#include "health/health_check.h"
#include "terminal/startup/open_server.h"
#include "terminal/startup/startup_windows.h"
#include "terminal_shell_fixture.h"

namespace orvane::test {
namespace {

TEST_F(TerminalShellTest, AKnownServerThatComesUpIsOpenedAndTheSplashCloses) {
  state_->set_timings({.probe_pause = 50ms, .health_wait = 60s});
  server_.route("/api/health", Reply::text(503, ""));
  ASSERT_TRUE(open_server(handle(), server_url()).has_value());
  EXPECT_TRUE(has_window("splash"));
  EXPECT_FALSE(has_window("main"));

  server_.route("/api/health", Reply::text(200, "ok"));
  ASSERT_TRUE(wait([&] { return has_window("main") && !has_window("splash"); }));
  EXPECT_EQ(state_->current_server_url(), std::optional<Url>(server_url()));
}

TEST_F(TerminalShellTest, AHealthyServerOpensWithoutASplash) {
  // The first request of a process loads the HTTP client's modules; on a loaded machine that
  // alone can take the probe's 3 s. Paid here, the probe below judges only the server.
  ASSERT_TRUE(check_health(server_url(), 60s).has_value());
  ASSERT_TRUE(open_server(handle(), server_url()).has_value());
  EXPECT_TRUE(has_window("main"));
  EXPECT_FALSE(has_window("splash"));
}

TEST_F(TerminalShellTest, TheDiscoveryCompletionOpensSetupOrMainAndSavesTheAddress) {
  keep_running();
  open_splash_window(handle());
  ASSERT_TRUE(has_window("splash"));
  finish_wait_or_setup({handle(), server_url(), false});
  EXPECT_TRUE(has_window("setup"));
  EXPECT_FALSE(load_saved_server_url());
  ASSERT_TRUE(wait([&] { return !has_window("splash"); }));
  handle().window("setup")->close();
  ASSERT_TRUE(wait([&] { return !has_window("setup"); }));

  // Success: the main window first, then the address is saved.
  open_splash_window(handle());
  finish_wait_or_setup({handle(), server_url(), true});
  EXPECT_TRUE(has_window("main"));
  EXPECT_EQ(load_saved_server_url(), std::optional<Url>(server_url()));
  EXPECT_TRUE(wait([&] { return !has_window("splash"); }));
}

TEST_F(AnsweredDialogsTest, ServerUnreachableAsksAgainUntilTheServerAnswersARetry) {
  keep_running();
  server_.route("/api/health", Reply::text(503, ""));
  // The second "Retry" finds the server up.
  dialogs_->on_answer = [&] {
    if (dialogs_->shown.size() == 2) server_.route("/api/health", Reply::text(204, ""));
  };
  const Url url = address_with_password();
  finish_wait_or_ask_retry({handle(), url, false});

  const std::string shown_url = "http://" + server_url().host() + "/";
  const AnsweringDialogs::Shown dialog{
      "Server unreachable",
      "Cannot reach the Orvane server at " + shown_url +
          ".\n\nMake sure the server is running and the network is connected.",
      "Retry", "Exit"};
  EXPECT_EQ(dialogs_->shown, (std::vector{dialog, dialog}));
  EXPECT_TRUE(has_window("main"));
  EXPECT_TRUE(exit_requests_.empty());
}

TEST_F(AnsweredDialogsTest, ServerUnreachableEndsTheProgramOnAnyOtherAnswer) {
  keep_running();
  server_.route("/api/health", Reply::text(503, ""));
  // "Retry" while the server is still down brings the dialog back; then "Exit".
  finish_wait_or_ask_retry({handle(), server_url(), false});
  EXPECT_EQ(dialogs_->shown.size(), 3u);
  EXPECT_FALSE(has_window("main"));
  EXPECT_TRUE(exited_with_zero());
}

}  // namespace
}  // namespace orvane::test
