// The rules behind the customer display: its addresses and its monitor, case by case.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "terminal/customer_display/customer_display_monitor.h"
#include "terminal/customer_display/customer_display_url.h"

namespace orvane {
namespace {

// Parsed once for all cases; the dereference assumes the literal parses.
const Url kServer = *Url::parse("http://pos.local:5199/");

// A candidate is accepted only with the server's scheme, host (in any case) and port. Its path
// must be exactly "/customer-display", in that case. It may have no query, not even an empty one,
// and its fragment must be exactly 32 hex digits of either case. "/x/../" passes because the
// parser has already reduced the path. A missing port means the scheme's default, which does not
// match 5199.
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
  // Every candidate string is assumed to parse, since the result is dereferenced unchecked.
  for (const auto& c : cases) {
    EXPECT_EQ(is_customer_display_url(kServer, *Url::parse(c.candidate)), c.accepted) << c.candidate;
  }
}

// The reload address is the shown one only when it is itself a valid display address on the opened
// address's origin. Otherwise it is the opened one. "#xyz" fails the 32-digit rule, and
// other.example fails the origin, so both reload the opened address.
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
    // A nullopt here stands for a display that shows no address at all.
    const auto shown = c.shown ? std::optional<Url>(*Url::parse(*c.shown)) : std::nullopt;
    EXPECT_EQ(customer_display_reload_url(*Url::parse(opened), shown).href(), c.reload);
  }
}

// The chosen monitor is the first in list order whose position differs from the main window's
// monitor, and size is ignored. With main on the right and {right, left, below}, right is skipped
// and left, at (0, 0), wins. twin shares left's position and counts as the same place. No main
// monitor or an empty list gives none.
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
  for (const auto& c : cases) {
    const auto chosen = customer_display_monitor(c.main, c.all);
    // Monitors are compared by name only, so the expected values are names.
    EXPECT_EQ(chosen ? std::optional(chosen->name) : std::nullopt, c.chosen) << c.name;
  }
}

}  // namespace
}  // namespace orvane
