// The customer display: the SPA's popup becomes window "customer-display", reused for later
// popups, closed with the main window, and put on the other monitor when there is one.

#include <httplib.h>

#include <thread>

#include "dual_head.h"
#include "terminal_test.h"

namespace e2e {
namespace {

const std::string kHexA = "0123456789abcdef0123456789abcdef";
const std::string kHexB = "FEDCBA9876543210FEDCBA9876543210";
const std::string kHexC = "00000000000000001111111111111111";
const std::string kPopupShop = "Popup Shop";
const std::string kDisplayTitle = "Orvane";

// Has the "/popups" page of the shop call window.open(url).
void open_popup(const FakeShop& shop, const std::string& url) {
  httplib::Client client("127.0.0.1", shop.port());
  const auto res = client.Get("/control/popups/open", {{"url", url}}, httplib::Headers{});
  ASSERT_TRUE(res && res->status == 204) << "queueing " << url;
}

// The reports the pages posted, those with `key` equal to `value`.
std::vector<nlohmann::json> reports(FakeShop& shop, const std::string& key, const std::string& value) {
  std::vector<nlohmann::json> found;
  for (const auto& seen : shop.observed())
    if (seen.is_object() && seen.value(key, "") == value) found.push_back(seen);
  return found;
}

bool has_report(FakeShop& shop, const nlohmann::json& expected) {
  for (const auto& seen : shop.observed())
    if (seen == expected) return true;
  return false;
}

class CustomerDisplay : public TerminalTest {};

// Has the customer display page go to `url` itself.
void move_display(const FakeShop& shop, const std::string& url) {
  httplib::Client client("127.0.0.1", shop.port());
  const auto res = client.Get("/control/display/go", {{"url", url}}, httplib::Headers{});
  ASSERT_TRUE(res && res->status == 204) << "queueing " << url;
}

// Inside the customer display, a move to any address but a customer display address of the
// server is refused before anything is sent, without a line, and the page stays as it was. The
// blank page sends nothing and cannot be told from a frame's before it is shown: it is undone
// at once, the display's page shown again (also when the blank page took its place in the
// history); another customer display address proceeds.
TEST_F(CustomerDisplay, ItsPageStaysOnCustomerDisplayAddressesOfTheServer) {
  FakeShop shop;
  write_file(sandbox_.server_txt(), shop.origin() + "/popups");
  start();
  ASSERT_TRUE(wait_until([&] { return !reports(shop, "page", "popups").empty(); }, 60s, kLookEvery));
  const std::string first = shop.origin() + "/customer-display#" + kHexA;
  open_popup(shop, first);
  const auto loads_of = [&](const std::string& href) {
    int found = 0;
    for (const auto& seen : reports(shop, "event", "load"))
      if (seen.value("href", "") == href) ++found;
    return found;
  };
  ASSERT_TRUE(wait_until([&] { return loads_of(first) == 1; }, 60s, kLookEvery));

  const struct {
    const char* what;
    std::string target;
    std::string request;  // what the server would be asked for; none: the blank page
  } refused[] = {
      {"another path", shop.origin() + "/receipt", "/receipt"},
      {"a query", shop.origin() + "/customer-display?till=1#" + kHexA, "/customer-display?"},
      {"an empty query", shop.origin() + "/customer-display?#" + kHexA, "/customer-display?"},
      {"a trailing slash", shop.origin() + "/customer-display/#" + kHexA, "/customer-display/"},
      {"capitals", shop.origin() + "/Customer-Display#" + kHexA, "/Customer-Display"},
      {"the blank page", "about:blank", ""},
      {"the blank page in its place", "replace:about:blank", ""},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    const auto moving = reports(shop, "event", "moving").size();
    const int loads = loads_of(first);
    move_display(shop, r.target);
    ASSERT_TRUE(wait_until([&] { return reports(shop, "event", "moving").size() > moving; }, 30s, kLookEvery));
    if (r.request.empty()) {
      EXPECT_TRUE(wait_until([&] { return loads_of(first) == loads + 1; }, 30s, kLookEvery))
          << "the display's page was not shown again";
    } else {
      // Long enough for a request to have been made.
      std::this_thread::sleep_for(1s);
      EXPECT_EQ(shop.count("GET", r.request), 0);
      EXPECT_EQ(loads_of(first), loads) << "the page was left";
    }
  }
  const std::string second = shop.origin() + "/customer-display#" + kHexB;
  move_display(shop, second);
  EXPECT_TRUE(wait_until([&] { return !reports(shop, "href", second).empty(); }, 30s, kLookEvery))
      << shop.observed().dump();
  EXPECT_FALSE(sandbox_.log_has("refused")) << sandbox_.debug_log();
}

TEST_F(CustomerDisplay, TheSpasPopupOpensOneWindowThatLaterPopupsNavigate) {
  FakeShop shop;
  write_file(sandbox_.server_txt(), shop.origin() + "/popups");
  start();
  ASSERT_TRUE(wait_until([&] { return !reports(shop, "page", "popups").empty(); }, 60s, kLookEvery));
  EXPECT_EQ(reports(shop, "page", "popups")[0]["terminal"], "object");

  const std::string first = shop.origin() + "/customer-display#" + kHexA;
  open_popup(shop, first);
  // The page's window.open gets no window; the shell opens its own.
  ASSERT_TRUE(wait_until([&] { return has_report(shop, {{"opened", first}, {"result", "null"}}); }, 60s, kLookEvery));
  ASSERT_TRUE(wait_window(kDisplayTitle));
  ASSERT_TRUE(wait_until([&] {
    return has_report(shop, {{"page", "customer-display"}, {"event", "load"}, {"href", first},
                             {"terminal", "undefined"}, {"bridge", "undefined"}});
  }, 60s, kLookEvery)) << shop.observed().dump();
  // Its own popups open nothing.
  ASSERT_TRUE(wait_until([&] {
    return has_report(shop, {{"page", "customer-display"}, {"event", "popups"},
                             {"results", {"null", "null"}}});
  }, 60s, kLookEvery));
  EXPECT_EQ(shop.count("GET", "/opened-by-the-display"), 0);
  // The display keeps the web view's own user agent.
  for (const auto& r : shop.requests()) {
    if (r["target"].get<std::string>().rfind("/customer-display", 0) == 0) {
      EXPECT_EQ(r["userAgent"].get<std::string>().find("OrvaneTerminal"), std::string::npos);
    }
  }

  // Addresses that are no customer display addresses open nothing; another fragment moves
  // the open window to it.
  for (const std::string& refused : std::vector<std::string>{"/customer-display#xyz", "/customer-display?till=1#" + kHexA,
                                    "/customer-display/#" + kHexA, "/elsewhere"}) {
    open_popup(shop, shop.origin() + refused);
  }
  const std::string second = shop.origin() + "/customer-display#" + kHexB;
  open_popup(shop, second);
  ASSERT_TRUE(wait_until([&] {
    return has_report(shop, {{"page", "customer-display"}, {"event", "hashchange"}, {"href", second},
                             {"terminal", "undefined"}, {"bridge", "undefined"}});
  }, 60s, kLookEvery)) << shop.observed().dump();
  EXPECT_EQ(x_.count(kDisplayTitle), 1);
  EXPECT_EQ(shop.count("GET", "/customer-display?"), 0);
  EXPECT_EQ(shop.count("GET", "/customer-display/"), 0);
  EXPECT_EQ(shop.count("GET", "/elsewhere"), 0);
  EXPECT_EQ(reports(shop, "result", "null").size(), 6u) << "every window.open answered null";

  // Closing the main window closes the customer display, and the program ends.
  ASSERT_TRUE(wait_window(kPopupShop));
  x_.request_close(*x_.find(kPopupShop));
  EXPECT_EQ(terminal_.wait_exit(60s), std::optional<int>(0));
  EXPECT_FALSE(x_.find(kDisplayTitle).has_value());
}

// On a desktop with two monitors the customer display goes to the one that does not hold
// the main window, maximized.
class TwoMonitors : public testing::Test {
 protected:
  TwoMonitors() : sandbox_(head_.display()) { become_subreaper(); }
  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "---- debug.log\n" << sandbox_.debug_log() << "---- terminal output\n"
                << read_text(sandbox_.terminal_output()) << "---- windows\n";
      for (const auto& w : head_.clients())
        std::cerr << "  " << w.title << " " << w.frame.x << "," << w.frame.y << " " << w.frame.width
                  << "x" << w.frame.height << (w.maximized ? " maximized" : "") << "\n";
    }
    head_.disconnect();
    kill_descendants();
  }

  DualHead head_;
  Sandbox sandbox_;
  Child terminal_;
};

TEST_F(TwoMonitors, TheCustomerDisplayIsMaximizedOnTheMonitorWithoutTheMainWindow) {
  ASSERT_FALSE(HasFailure());
  FakeShop shop;
  write_file(sandbox_.server_txt(), shop.origin() + "/popups");
  terminal_ = sandbox_.start_terminal();
  ASSERT_TRUE(wait_until([&] { return head_.find(kPopupShop).has_value(); }, 60s, kLookEvery));
  ASSERT_TRUE(wait_until([&] { return !reports(shop, "page", "popups").empty(); }, 60s, kLookEvery));

  const auto monitors = head_.monitors();
  const auto main = head_.find(kPopupShop);
  ASSERT_TRUE(main);
  const bool main_on_left = monitors[0].contains(main->frame);
  ASSERT_TRUE(main_on_left || monitors[1].contains(main->frame))
      << "the main window straddles the monitors";
  const Rect other = main_on_left ? monitors[1] : monitors[0];

  open_popup(shop, shop.origin() + "/customer-display#" + kHexC);
  EXPECT_TRUE(wait_until([&] {
    const auto display = head_.find(kDisplayTitle);
    return display && display->maximized && other.contains(display->frame) &&
           display->frame.width == other.width && display->frame.height == other.height;
  }, 60s, kLookEvery));
  // The main window stays where it was.
  const auto after = head_.find(kPopupShop);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->frame.x, main->frame.x);
  EXPECT_EQ(after->frame.y, main->frame.y);
}

}  // namespace
}  // namespace e2e
