// Start-up without any address file: the local default server on port 5199.

#include "terminal_test.h"

namespace e2e {
namespace {

TEST_F(TerminalTest, WithNoServerAnywhereTheSetupWindowFollowsTheDiscoveryWait) {
  start();
  ASSERT_TRUE(wait_window(kSplashTitle)) << "no splash window during discovery";
  ASSERT_TRUE(wait_window(kSetupTitle, 90s));
  EXPECT_TRUE(wait_until([&] { return !x_.find(kSplashTitle); }, 30s));
  EXPECT_EQ(x_.windows().size(), 1u);
  EXPECT_FALSE(fs::exists(sandbox_.server_txt()));
  EXPECT_TRUE(terminal_.running());
}

TEST_F(TerminalTest, ALocalServerOutsideTheServiceIsNeverAdopted) {
  FakeShop shop(5199);
  start();
  ASSERT_TRUE(wait_window(kSetupTitle, 90s));
  const std::string refusal =
      "discovery: http://localhost:5199/ is not served (only) by the OrvaneServer service; "
      "not adopting it";
  EXPECT_TRUE(sandbox_.log_has(refusal)) << refusal;
  EXPECT_FALSE(fs::exists(sandbox_.server_txt()));
  EXPECT_EQ(shop.count("GET", "/?_t="), 0);
}

}  // namespace
}  // namespace e2e
