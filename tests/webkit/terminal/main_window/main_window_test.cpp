// Window "main" on the real window shell: one at a time, its grant, its global, its login.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "common/server_address.h"
#include "registration/registration.h"
#include "terminal/main_window/main_window.h"
#include "terminal_shell_fixture.h"

namespace orvane::test {
namespace {

TEST_F(TerminalShellTest, ASecondMainWindowIsRefusedBeforeItTouchesServerOrPairing) {
  const Url first = server_url();
  ASSERT_TRUE(open_main_window_and_workers(handle(), first).has_value());
  EXPECT_EQ(state_->current_server_url(), std::optional<Url>(first));
  ASSERT_TRUE(wait([&] { return server_.wait_for_requests(1, 0ms); }));

  // The open window's pairing; a look-up for another origin would discard it.
  const std::string record = R"({"name":"","serverUrl":"","token":"t"})";
  ASSERT_TRUE(save_registration(first.origin().serialize(), record).has_value());

  const Url other = *Url::parse("http://127.0.0.2:5199/");
  const Status again = open_main_window_and_workers(handle(), other);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message, "a window labelled \"main\" already exists");
  EXPECT_EQ(state_->current_server_url(), std::optional<Url>(first));
  EXPECT_EQ(load_registration(first.origin().serialize()), std::optional<std::string>(record));

  // The server's pages got the terminal's commands, and only they.
  const auto& authority = handle().authority();
  EXPECT_TRUE(authority.allows("terminal_exit", {"main", false, *Url::parse(server_.url("/sale?x=1"))}));
  EXPECT_TRUE(authority.allows("terminal_registration_set", {"main", false, first}));
  EXPECT_FALSE(authority.allows("terminal_exit", {"main", false, other}));
  EXPECT_FALSE(authority.allows("terminal_exit", {"setup", false, first}));
  EXPECT_FALSE(authority.allows("submit_server_url", {"main", false, first}));
}

TEST_F(TerminalShellTest, ARefusedCallLeavesNothingBehindAndALaterCallOpens) {
  keep_running();
  // A window of that label stands in the way of the first call.
  ASSERT_TRUE(shell::WindowBuilder(handle(), "main", shell::WindowUrl::app("splash.html")).build());
  const Url first = server_url();
  EXPECT_FALSE(open_main_window_and_workers(handle(), first).has_value());
  EXPECT_EQ(state_->current_server_url(), std::nullopt);
  EXPECT_FALSE(handle().authority().allows("terminal_exit", {"main", false, first}));
  handle().window("main")->close();
  ASSERT_TRUE(wait([&] { return !has_window("main"); }));

  const Status opened = open_main_window_and_workers(handle(), first);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ(state_->current_server_url(), std::optional<Url>(first));
  EXPECT_TRUE(handle().authority().allows("terminal_exit", {"main", false, first}));
}

// What the global holds on the server's own page and on a page of no origin at all.
TEST_F(TerminalShellTest, TheGlobalCarriesPairingAndMachineToTheServersPagesOnly) {
  ::setenv("COMPUTERNAME", "TILL-7", 1);
  const std::string record = R"({"name":"Till 7","serverUrl":"","token":"t7"})";
  ASSERT_TRUE(save_registration(origin_text(server_url()), record).has_value());
  ASSERT_TRUE(open_main_window_and_workers(handle(), server_url()).has_value());
  const auto view = handle().window("main")->webview();
  const std::string report =
      "fetch('" + server_.url("/observed") + "', {method: 'POST', body: JSON.stringify({"
      "frozen: Object.isFrozen(window.__ORVANE_TERMINAL__), global: window.__ORVANE_TERMINAL__})});";
  const auto reports = [&] {
    std::vector<nlohmann::json> bodies;
    for (const auto& r : server_.requests())
      if (r.path() == "/observed") bodies.push_back(nlohmann::json::parse(r.body, nullptr, false));
    return bodies;
  };

  ASSERT_TRUE(wait([&] { return Display::x().find("Shop").has_value(); }));
  ASSERT_TRUE(view.eval(report).has_value());
  ASSERT_TRUE(wait([&] { return reports().size() == 1; }));
  EXPECT_EQ(reports()[0], nlohmann::json::parse(R"({"frozen":true,"global":{"version":"0.8.2",)"
                                                R"("registration":)" + nlohmann::json(record).dump() +
                                                R"(,"machine":"TILL-7"}})"));

  ASSERT_TRUE(view.navigate(*Url::parse("about:blank")).has_value());
  ASSERT_TRUE(wait([&] { return view.url() && view.url()->href() == "about:blank"; }));
  ASSERT_TRUE(view.eval(report).has_value());
  ASSERT_TRUE(wait([&] { return reports().size() == 2; }));
  EXPECT_EQ(reports()[1], nlohmann::json::parse(
                              R"({"frozen":true,"global":{"version":"0.8.2","registration":null,"machine":null}})"));
}

// A server address with a user name and password: the main window answers the server's login
// with them, for the page and for its own relative fetch, and its address shows them nowhere.
TEST_F(TerminalShellTest, TheAddressCredentialsLogTheMainWindowInAndStayOffItsAddress) {
  const auto login = [](Reply reply) -> test::Handler {
    return [reply](const test::RecordedRequest& request) {
      const auto header = request.header("Authorization");
      if (header && header->starts_with("Basic ")) {
        const auto words = base64_decode(std::string_view(*header).substr(6));
        if (words && *words == "till:secret") return reply;
      }
      return Reply{.status = 401,
                   .headers = {{"WWW-Authenticate", "Basic realm=\"shop\""},
                               {"Content-Type", "text/html"}},
                   .body = "<!doctype html><title>denied</title>"};
    };
  };
  server_.route("/", login(Reply{.status = 200,
                                 .headers = {{"Content-Type", "text/html"}},
                                 .body = "<!doctype html><title>spa</title><script>"
                                         "fetch('api/ping').then(function (r) { return r.text(); })"
                                         ".then(function (t) { document.title = 'fetched:' + t; },"
                                         "      function (e) { document.title = 'failed:' + e; });"
                                         "</script>"}));
  server_.route("/api/ping", login(Reply::text(200, "pong")));
  for (const char* path : {"/api/health", "/api/version", "/api/terminal-update/latest.json"})
    server_.route(path, login(Reply::text(204, "")));

  const Url address =
      *Url::parse("http://till:secret@127.0.0.1:" + std::to_string(server_.port()) + "/");
  ASSERT_TRUE(open_main_window_and_workers(handle(), address).has_value());
  auto& x = Display::x();
  EXPECT_TRUE(wait([&] { return x.find("fetched:pong").has_value(); })) << [&] {
    std::string titles;
    for (const auto& w : x.windows()) titles += " \"" + w.title + "\"";
    return "windows:" + titles;
  }();
  const auto shown = handle().window("main")->webview().url();
  ASSERT_TRUE(shown.has_value());
  EXPECT_TRUE(shown->href().starts_with(server_.url("/?_t="))) << shown->href();
}

TEST_F(TerminalShellTest, AnOpaqueServerOriginGetsNoGrantButAWindow) {
  const Url opaque = *Url::parse("foo://127.0.0.1:5199");
  ASSERT_TRUE(open_main_window_and_workers(handle(), opaque).has_value());
  EXPECT_TRUE(has_window("main"));
  EXPECT_NE(log().find("] ERROR: cannot express null/* as a capability URL; the SPA gets no shell IPC\n"),
            std::string::npos) << log();
}

}  // namespace
}  // namespace orvane::test
