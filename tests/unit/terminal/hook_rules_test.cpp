// The rules behind the main window's hooks and the customer display, case by case.

#include <gtest/gtest.h>

#include "host_test_env.h"
#include "terminal/customer_display_monitor.h"
#include "terminal/customer_display_url.h"
#include "terminal/main_window_navigation.h"
#include "terminal/save_download.h"

namespace orvane {
namespace {

// One server for every case, parsed once; the literal must parse.
const Url kServer = *Url::parse("http://pos.local:5199/");

// Navigation is allowed for about: addresses and for targets whose origin equals the server's,
// with the host compared in any case. A blob: address is judged by the origin inside it. data:,
// file: and blob:null have opaque origins, which are written "null". Each refusal writes one log
// line naming the origin, and an allowed target writes none.
TEST(MainWindowNavigationGuard, AllowsAboutAndTheServersOriginAndLogsEveryOtherOrigin) {
  const struct {
    const char* target;
    bool allowed;
    const char* logged;  // the origin in the log line of a refusal
  } cases[] = {
      {"about:blank", true, nullptr},
      {"about:srcdoc", true, nullptr},
      {"http://pos.local:5199/sale?x=1#y", true, nullptr},
      {"http://POS.Local:5199/customer-display#0123456789abcdef0123456789abcdef", true, nullptr},
      {"blob:http://pos.local:5199/0b1e5e4f-2a6b-4c1d-9b0e-7c3d2f1a0e9d", true, nullptr},
      {"http://pos.local/", false, "http://pos.local"},
      {"https://pos.local:5199/", false, "https://pos.local:5199"},
      {"http://pos.local:5200/", false, "http://pos.local:5200"},
      {"https://payments.example/frame", false, "https://payments.example"},
      {"data:text/html,<p>hi", false, "null"},
      {"file:///etc/passwd", false, "null"},
      {"blob:http://other.example/0b1e5e4f-2a6b-4c1d-9b0e-7c3d2f1a0e9d", false, "http://other.example"},
      {"blob:null/0b1e5e4f-2a6b-4c1d-9b0e-7c3d2f1a0e9d", false, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // Built inside the loop, so each case reads its log through a home of its own and sees only
    // its own lines.
    test::PrivateHome home;
    EXPECT_EQ(main_window_navigation_guard(kServer, *Url::parse(c.target)), c.allowed);
    const auto messages = home.log_messages();
    if (c.logged) {
      // Whole-vector equality means exactly one line, with this prefix, per refusal.
      EXPECT_EQ(messages, std::vector<std::string>{std::string("main window navigation refused: ") + c.logged});
    } else {
      EXPECT_TRUE(messages.empty());
    }
  }
}

// Same rules as the display address check elsewhere: the server's scheme, host in any case and
// port, the exact path, no query, and a fragment of exactly 32 hex digits. "/x/../" passes because
// the parser has already reduced the path.
TEST(CustomerDisplayUrl, AcceptsOnlyTheServersDisplayPathWithA32DigitHexFragment) {
  const std::string hex = "0123456789abcdef0123456789abcdef";
  const struct {
    std::string candidate;
    bool accepted;
  } cases[] = {
      {"http://pos.local:5199/customer-display#" + hex, true},
      {"http://pos.local:5199/customer-display#0123456789ABCDEF0123456789ABCDEF", true},
      {"http://pos.local:5199/customer-display#0123456789AbCdEf0123456789aBcDeF", true},
      {"http://POS.LOCAL:5199/customer-display#" + hex, true},
      {"http://pos.local:5199/customer-display#" + hex.substr(1), false},            // 31 digits
      {"http://pos.local:5199/customer-display#" + hex + "0", false},                // 33 digits
      {"http://pos.local:5199/customer-display#0123456789abcdeg0123456789abcdef", false},
      {"http://pos.local:5199/customer-display", false},
      {"http://pos.local:5199/customer-display#", false},
      {"http://pos.local:5199/customer-display?a=1#" + hex, false},
      {"http://pos.local:5199/customer-display?#" + hex, false},
      {"http://pos.local:5199/customer-display/#" + hex, false},
      {"http://pos.local:5199/Customer-Display#" + hex, false},
      {"http://pos.local:5199/x/../customer-display#" + hex, true},  // the parser's path
      {"http://pos.local:5200/customer-display#" + hex, false},
      {"http://till.local:5199/customer-display#" + hex, false},
      {"https://pos.local:5199/customer-display#" + hex, false},
      {"http://pos.local/customer-display#" + hex, false},
      {"data:text/html,/customer-display#" + hex, false},
  };
  for (const auto& c : cases) {
    // The candidate is dereferenced unchecked, so each string must parse.
    EXPECT_EQ(is_customer_display_url(kServer, *Url::parse(c.candidate)), c.accepted) << c.candidate;
  }
}

// The shown address is kept only when it is itself a valid display address matching the opened
// one's origin; any other address, or none, reloads the opened one.
TEST(CustomerDisplayReloadUrl, IsTheShownDisplayAddressElseTheOneItWasOpenedOn) {
  const std::string opened = "http://pos.local:5199/customer-display#0123456789abcdef0123456789abcdef";
  const std::string later = "http://pos.local:5199/customer-display#FEDCBA9876543210FEDCBA9876543210";
  const struct {
    std::optional<std::string> shown;
    std::string reload;
  } cases[] = {
      {later, later},
      {opened, opened},
      {std::nullopt, opened},
      {"about:blank", opened},
      {"http://pos.local:5199/customer-display#xyz", opened},
      {"http://pos.local:5199/sale", opened},
      {"http://other.example/customer-display#0123456789abcdef0123456789abcdef", opened},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown.value_or("(none)"));
    // nullopt models a display with no current address.
    const auto shown = c.shown ? std::optional<Url>(*Url::parse(*c.shown)) : std::nullopt;
    EXPECT_EQ(customer_display_reload_url(*Url::parse(opened), shown).href(), c.reload);
  }
}

// The name is the last path component. A trailing slash or "." steps back to the parent, so both
// give "Downloads". "..", the root, the empty path and "." give "download". A name with bytes that
// are not UTF-8 also gives "download", while valid non-ASCII UTF-8 is kept.
TEST(DefaultDownloadName, IsTheLastComponentOrDownload) {
  const struct {
    std::string proposed;
    std::string name;
  } cases[] = {
      {"/home/till/Downloads/report-2024.pdf", "report-2024.pdf"},
      {"/home/till/Downloads/Quittung März.txt", "Quittung März.txt"},
      {"report.csv", "report.csv"},
      {"/home/till/Downloads/", "Downloads"},
      {"/home/till/Downloads/.", "Downloads"},
      {"/home/till/Downloads/..", "download"},
      {"/", "download"},
      {"", "download"},
      {".", "download"},
      {"/home/till/Downloads/bad\xff\xfe.bin", "download"},
  };
  // The proposed path is printed with a failure so the row is known.
  for (const auto& c : cases) EXPECT_EQ(default_download_name(c.proposed), c.name) << c.proposed;
}

// The first listed monitor at a position other than the main one wins, whatever its size. A mirror
// at the same origin does not count, and no main monitor or an empty list gives none.
TEST(CustomerDisplayMonitor, IsTheFirstMonitorStandingElsewhereThanTheMainWindows) {
  using shell::Monitor;
  const Monitor left{"left", {0, 0}, {1920, 1080}};
  const Monitor right{"right", {1920, 0}, {1920, 1080}};
  const Monitor below{"below", {0, 1080}, {1280, 1024}};
  const Monitor twin{"twin", {0, 0}, {1280, 1024}};  // mirrors the left one
  const struct {
    const char* name;
    std::optional<Monitor> main;
    std::vector<Monitor> all;
    std::optional<std::string> chosen;
  } cases[] = {
      {"one monitor", left, {left}, std::nullopt},
      {"two, main on the left", left, {left, right}, "right"},
      {"two, main on the right", right, {left, right}, "left"},
      {"same x, another y", left, {left, below}, "below"},
      {"three: the first that differs", right, {right, left, below}, "left"},
      {"three: whichever comes first", left, {below, left, right}, "below"},
      {"a mirror stands at the same place", left, {twin, left}, std::nullopt},
      {"no current monitor", std::nullopt, {left, right}, std::nullopt},
      {"no monitors listed", left, {}, std::nullopt},
  };
  // Starting from {below, left, right} with main on the left, the first entry already differs in
  // position, so below is chosen ahead of right.
  for (const auto& c : cases) {
    const auto chosen = customer_display_monitor(c.main, c.all);
    // Only the name of the chosen monitor is compared.
    EXPECT_EQ(chosen ? std::optional(chosen->name) : std::nullopt, c.chosen) << c.name;
  }
}

}  // namespace
}  // namespace orvane
