// The customer display opened from the main window's popups in real web views: where it
// stands, what it may show, and which popups it refuses.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "main_window_hooks_fixture.h"
#include "terminal/customer_display/customer_display.h"

namespace orvane::test {
namespace {

class CustomerDisplayTest : public MainWindowHooksTest {
 protected:
  Url display_url(const std::string& fragment) const {
    return *Url::parse(server_.url("/customer-display#" + fragment));
  }
  shell::NewWindowResponse request(const Url& url, std::optional<shell::LogicalPosition> position = {}) {
    shell::NewWindowFeatures features;
    features.position = position;
    features.environment = handle().window("main")->webview().environment();
    return handle_new_window_request(handle(), *Url::parse(server_.url("/")), url, features);
  }
};

const std::string kHex = "0123456789abcdef0123456789abcdef";

// Without a second monitor the window stays where it was asked to stand (or where the
// system puts it); with one it moves to that monitor's corner.
// The application's monitors are the ones each case sets, in place of the display's.
class StandInMonitorsDisplayTest : public CustomerDisplayTest {
 protected:
  StandInMonitorsDisplayTest() {
    monitor_source_ = {
        [this] { return Result<std::vector<shell::Monitor>>(monitors_); },
        [this](const shell::Window&) { return Result<std::optional<shell::Monitor>>(main_monitor_); }};
  }
  std::vector<shell::Monitor> monitors_;
  std::optional<shell::Monitor> main_monitor_;
};

TEST_F(StandInMonitorsDisplayTest, TheWindowMovesOnlyWhenAnotherMonitorIsKnown) {
  const shell::Monitor left{"left", {0, 0}, {1280, 1024}};
  const shell::Monitor right{"right", {1280, 0}, {1280, 1024}};
  const struct {
    const char* name;
    std::vector<shell::Monitor> all;
    std::optional<shell::Monitor> main_monitor;
    shell::PhysicalPosition expected;
  } cases[] = {
      {"one monitor", {left}, left, {40, 30}},
      {"main monitor unknown", {left, right}, std::nullopt, {40, 30}},
      {"two monitors", {left, right}, left, {1280, 0}},
  };
  open_main();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    monitors_ = c.all;
    main_monitor_ = c.main_monitor;
    std::optional<shell::PhysicalPosition> moved;
    std::optional<shell::PhysicalSize> size;
    const auto response = request(display_url(kHex), shell::LogicalPosition{40, 30});
    ASSERT_EQ(response.kind(), shell::NewWindowResponse::Kind::Window);
    const auto display = handle().window("customer-display");
    ASSERT_TRUE(display);
    ASSERT_TRUE(display->on_event([&](const shell::WindowEvent& e) {
      if (e.kind == shell::WindowEventKind::Moved) moved = e.position;
      if (e.kind == shell::WindowEventKind::Resized) size = e.size;
    }).has_value());
    EXPECT_TRUE(wait([&] { return moved == c.expected && size.has_value(); }))
        << (moved ? std::to_string(moved->x) + "," + std::to_string(moved->y) : "not moved");
    EXPECT_EQ(size, (shell::PhysicalSize{1100, 750}));
    ASSERT_TRUE(display->close().has_value());
    ASSERT_TRUE(wait([&] { return !handle().window("customer-display"); }));
  }
}

TEST_F(CustomerDisplayTest, ItStaysOnCustomerDisplayAddressesOfTheServer) {
  open_main();
  const Url first = display_url(kHex);
  ASSERT_EQ(request(first).kind(), shell::NewWindowResponse::Kind::Window);
  const auto view = handle().window("customer-display")->webview();
  ASSERT_TRUE(wait([&] { return notes("shown " + first.href()) == 1; }));

  // The rules stop a move before anything is sent; they are in place shortly after opening.
  ASSERT_TRUE(wait([&] { return shell::testing::top_frame_rules_installed(*handle().window("customer-display")); }));
  const std::string with_query = "/customer-display?till=1#" + kHex;
  for (const std::string& target : {with_query, std::string("/other"), std::string("about:blank")}) {
    SCOPED_TRACE(target);
    const int shown = notes("shown " + first.href());
    ASSERT_TRUE(view.eval("location.href = '" + target + "';").has_value());
    if (target == "about:blank") {
      // The blank page loads without an answer to refuse; it is left again at once.
      ASSERT_TRUE(wait([&] { return notes("shown " + first.href()) == shown + 1; }));
      // The page's note can reach the server before the web view has taken its address.
      ASSERT_TRUE(wait([&] { return view.url() && view.url()->href() == first.href(); }));
    } else {
      // Long enough for the request to have been made, were it allowed.
      wait([] { return false; }, 500ms);
      EXPECT_EQ(count(target.substr(0, target.find('#'))), 0);
      ASSERT_TRUE(posted(view, "'still ' + location.href + ' " + target + "'", "still " + first.href() + " " + target));
      EXPECT_EQ(notes("shown " + first.href()), shown) << "the page was left";
    }
    EXPECT_EQ(view.url()->href(), first.href());
  }
  // Another customer display address of the server proceeds.
  const Url second = display_url("ABCDEF0123456789ABCDEF0123456789");
  ASSERT_TRUE(view.eval("location.href = '" + second.href() + "';").has_value());
  EXPECT_TRUE(wait([&] { return view.url() && view.url()->href() == second.href(); }));
  // Another origin is stopped before anything is sent.
  ASSERT_TRUE(view.eval("location.href = '" + away_url("/customer-display#" + kHex) + "';").has_value());
  ASSERT_TRUE(posted(view, "'still ' + location.href + ' away'", "still " + second.href() + " away"));
  EXPECT_EQ(view.url()->href(), second.href());
  EXPECT_TRUE(away_.requests().empty());
  EXPECT_TRUE(log().empty()) << "the customer display logs nothing";
}

TEST_F(CustomerDisplayTest, OtherPathsKeepTheDefaultAndInvalidDisplayAddressesAreRefused) {
  open_main();
  using Kind = shell::NewWindowResponse::Kind;
  const struct {
    std::string url;
    Kind kind;
  } cases[] = {
      {server_.url("/receipt?id=7"), Kind::Default},
      {foreign_url("/receipt"), Kind::Default},
      {foreign_url("/customer-display#" + kHex), Kind::Refuse},
      {server_.url("/customer-display?till=1#" + kHex), Kind::Refuse},
      {server_.url("/customer-display#" + kHex.substr(2)), Kind::Refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(request(*Url::parse(c.url)).kind(), c.kind) << c.url;
  EXPECT_FALSE(handle().window("customer-display"));
}

TEST_F(CustomerDisplayTest, AFailedOpenSaysSoOnStandardErrorAndRefusesThePopup) {
  open_main();
  handle().exit(0);  // windows are no longer built once the program is ending
  testing::internal::CaptureStderr();
  const auto response = request(display_url(kHex));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "customer display could not open: the application is exiting\n");
  EXPECT_EQ(response.kind(), shell::NewWindowResponse::Kind::Refuse);
  EXPECT_TRUE(log().empty());
}

}  // namespace
}  // namespace orvane::test
