// The setup window of the real program, typed into as a person would.

#include "terminal_test.h"

namespace e2e {
namespace {

// With no address known and no local server, the setup window follows the discovery wait.
TEST_F(TerminalTest, TheSetupWindowShowsARefusalThenOpensTheShopItIsGiven) {
  FakeShop shop;
  start();
  ASSERT_TRUE(wait_window(kSetupTitle, 90s));
  const auto setup = *x_.find(kSetupTitle);
  EXPECT_EQ(x_.red_width(setup), 0);

  // Into the address field, whose "http://" is replaced, as a person would; the window
  // shows before its page is ready for keys, so the person tries again until it answers.
  const auto enter = [&](const std::string& text) {
    x_.click(setup, 250, 115);
    x_.press("ctrl+a");
    x_.type(text);
    x_.press("Return");
  };
  ASSERT_TRUE(wait_until(
      [&] {
        enter("http://no such address");
        return wait_log(
            "] submit_server_url: invalid url: 'http://no such address' is not a valid URL.\n", 3s);
      },
      60s, kLookEvery));
  // The refusal stands in red on the page, much wider than "Checking…" would be.
  EXPECT_TRUE(wait_until([&] { return x_.red_width(setup) > 150; }, 10s, kLookEvery)) << x_.red_width(setup);
  EXPECT_FALSE(fs::exists(sandbox_.server_txt()));

  enter(shop.url());
  ASSERT_TRUE(wait_window(kShopTitle));
  EXPECT_TRUE(wait_until([&] { return !x_.find(kSetupTitle); }, 30s, kLookEvery));
  EXPECT_EQ(read_text(sandbox_.server_txt()), shop.url());
  EXPECT_TRUE(wait_log("] submit_server_url: main window opened, setup closed, OK\n"));
}

}  // namespace
}  // namespace e2e
