// The title and end hooks of window "main" on the real window shell.

#include <gtest/gtest.h>

#include <string>

#include "terminal/main_window/main_window.h"
#include "terminal/main_window/main_window_hooks.h"
#include "terminal_shell_fixture.h"

namespace orvane::test {
namespace {

TEST_F(TerminalShellTest, BlankPageTitlesLeaveTheWindowTitleAsItWas) {
  ASSERT_TRUE(open_main_window_and_workers(handle(), server_url()).has_value());
  auto& x = Display::x();
  ASSERT_TRUE(wait([&] { return x.find("Shop").has_value(); })) << "the page title never showed";

  const auto view = handle().window("main")->webview();
  for (const std::string blank : {"", "   ", "\t\u00a0\u3000", "\u2028\u205f"}) {
    main_window_title_hook(view, blank);
  }
  // The X server handles one client's requests in order: once a window built afterwards
  // shows, any title change asked for before it has been carried out.
  ASSERT_TRUE(shell::WindowBuilder(handle(), "marker", shell::WindowUrl::app("index.html")).title("Marker").build());
  ASSERT_TRUE(wait([&] { return x.find("Marker").has_value(); }));
  EXPECT_TRUE(x.find("Shop"));

  // A title with white space around it shows as the page gave it, untrimmed.
  const std::string spaced = "\u00a0 Spaced \u00a0";
  main_window_title_hook(view, spaced);
  EXPECT_TRUE(wait([&] { return x.find(spaced).has_value(); }));
}

TEST_F(TerminalShellTest, ClosingTheMainWindowClosesTheCustomerDisplayAndEndsTheProgram) {
  ASSERT_TRUE(open_main_window_and_workers(handle(), server_url()).has_value());
  ASSERT_TRUE(shell::WindowBuilder(handle(), "customer-display", shell::WindowUrl::app("index.html")).build());
  ASSERT_TRUE(handle().window("main")->close().has_value());
  EXPECT_EQ(app_->run_until_exit(), 0);
  EXPECT_FALSE(has_window("customer-display"));
}

}  // namespace
}  // namespace orvane::test
