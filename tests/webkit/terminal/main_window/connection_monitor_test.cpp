// The connection monitor's warning, answered as planned.

#include <gtest/gtest.h>

#include <string>

#include "terminal/main_window/connection_monitor.h"
#include "terminal_shell_fixture.h"

namespace orvane::test {
namespace {

TEST_F(AnsweredDialogsTest, ConnectionLostNamesTheServerAndOnlyRetryNowKeepsTheProgram) {
  keep_running();
  show_connection_lost_dialog(handle(), address_with_password());
  const std::string shown_url = "http://" + server_url().host() + "/";
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  EXPECT_EQ(dialogs_->shown[0],
            (AnsweringDialogs::Shown{"Connection lost",
                                     "Lost connection to Orvane server.\n\nServer: " + shown_url +
                                         "\n\nThis terminal cannot accept new orders or save changes "
                                         "until the connection is restored.",
                                     "Retry now", "Exit"}));
  EXPECT_TRUE(exit_requests_.empty());

  show_connection_lost_dialog(handle(), server_url());  // "Retry now" again
  show_connection_lost_dialog(handle(), server_url());  // no planned answer left: "Exit"
  EXPECT_EQ(dialogs_->shown.size(), 3u);
  EXPECT_TRUE(exited_with_zero());
}

}  // namespace
}  // namespace orvane::test
