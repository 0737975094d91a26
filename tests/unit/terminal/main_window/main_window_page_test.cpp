#include "terminal/main_window/main_window_page.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace orvane {
namespace {

TEST(MainWindowUrl, AppendsTheTimePairToTheQuery) {
  const struct {
    const char* server;
    int64_t seconds;
    const char* url;
  } cases[] = {
      {"http://pos:5199/", 1700000000, "http://pos:5199/?_t=1700000000"},
      {"http://pos:5199/app/?a=1", 42, "http://pos:5199/app/?a=1&_t=42"},
      {"http://pos:5199/?", 7, "http://pos:5199/?_t=7"},
      {"http://pos:5199/#till", 0, "http://pos:5199/?_t=0#till"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(main_window_url(*Url::parse(c.server), c.seconds).href(), c.url) << c.server;
  }
}

// After its web process ended, window "main" goes back to the page it showed, never to a
// page of another origin.
TEST(MainWindowReloadUrl, IsTheShownPageOfTheServersOriginElseTheFirstAddressAnew) {
  const struct {
    const char* server;
    const char* shown;  // null: none known
    const char* reload;
  } cases[] = {
      {"http://pos:5199/", "http://pos:5199/sale/7?x=1#lines", "http://pos:5199/sale/7?x=1#lines"},
      {"http://pos:5199/", "http://POS:5199/?_t=1", "http://pos:5199/?_t=1"},
      {"http://pos:5199/app/", "about:blank", "http://pos:5199/app/?_t=42"},
      {"http://pos:5199/", "https://pos:5199/", "http://pos:5199/?_t=42"},
      {"http://pos:5199/", "http://pos/", "http://pos:5199/?_t=42"},
      {"http://pos:5199/", "https://payments.example/frame", "http://pos:5199/?_t=42"},
      {"http://pos:5199/", "data:text/html,<p>hi", "http://pos:5199/?_t=42"},
      {"http://pos:5199/", "file:///etc/hostname", "http://pos:5199/?_t=42"},
      {"http://pos:5199/", nullptr, "http://pos:5199/?_t=42"},
      // The window answers the server's login itself; its address never carries the password.
      {"http://till:secret@pos:5199/a?b=1", nullptr, "http://pos:5199/a?b=1&_t=42"},
      {"http://till:secret@pos:5199/", "http://pos:5199/sale", "http://pos:5199/sale"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown ? c.shown : "(none)");
    const auto shown = c.shown ? std::optional<Url>(*Url::parse(c.shown)) : std::nullopt;
    EXPECT_EQ(main_window_reload_url(*Url::parse(c.server), shown, 42).href(), c.reload);
  }
}

TEST(MainWindowInitScript, FillsTheFourSlots) {
  const auto server = *Url::parse("http://pos:5199/");
  EXPECT_EQ(main_window_init_script(server, "0.8.2", R"({"name":"Till","serverUrl":"","token":"t"})", "TILL-1"),
            "(function () { var own = window.location.origin === \"http://pos:5199\"; "
            "window.__ORVANE_TERMINAL__ = Object.freeze({ version: \"0.8.2\", registration: own ? "
            R"("{\"name\":\"Till\",\"serverUrl\":\"\",\"token\":\"t\"}")"
            " : null, machine: own ? \"TILL-1\" : null }); })();");
  EXPECT_EQ(main_window_init_script(server, "0.8.2", std::nullopt, ""),
            "(function () { var own = window.location.origin === \"http://pos:5199\"; "
            "window.__ORVANE_TERMINAL__ = Object.freeze({ version: \"0.8.2\", registration: own ? "
            "null : null, machine: own ? \"\" : null }); })();");
}

// A page's origin is always a string, so a bare null never matches: not even a page whose
// own origin is opaque ("null") gets the pairing.
TEST(MainWindowInitScript, AnOpaqueServerOriginMatchesNoPage) {
  const auto server = *Url::parse("foo://pos:5199");
  ASSERT_TRUE(server.origin().opaque);
  const auto script = main_window_init_script(server, "0.8.2", std::nullopt, "M");
  EXPECT_EQ(script.rfind("(function () { var own = window.location.origin === null; ", 0), 0u) << script;
}

TEST(MainWindowInitScript, EscapesWhatTheMachineNameHolds) {
  const auto server = *Url::parse("http://pos:5199/");
  const auto script = main_window_init_script(server, "0.8.2", std::nullopt, "a\"b\\c\n</script>\x01");
  EXPECT_NE(script.find(R"(machine: own ? "a\"b\\c\n</script>\u0001" : null)"), std::string::npos)
      << script;
}

TEST(MainWindowUserAgent, EndsInTheShellVersion) {
  EXPECT_EQ(main_window_user_agent("0.8.2"),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/128.0.0.0 Safari/537.36 Edg/128.0.0.0 OrvaneTerminal/0.8.2");
}

TEST(MachineName, IsTheComputerNameWhenItIsText) {
  ::unsetenv("COMPUTERNAME");
  EXPECT_EQ(machine_name(), "");
  ::setenv("COMPUTERNAME", "TILL-\xc3\xa9", 1);
  EXPECT_EQ(machine_name(), "TILL-\xc3\xa9");
  ::setenv("COMPUTERNAME", "TILL-\xff", 1);
  EXPECT_EQ(machine_name(), "");
}

}  // namespace
}  // namespace orvane
