// The main window's navigation guard in a real web view: top-level navigations away are
// stopped, the server's pages and third-party frames load.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "main_window_hooks_fixture.h"

namespace orvane::test {
namespace {

std::string form_script(const std::string& method, const std::string& action) {
  return "var f = document.createElement('form'); f.method = '" + method + "'; f.action = '" + action +
         "'; var i = document.createElement('input'); i.name = 'secret'; i.value = 'card-1234';"
         "f.appendChild(i); document.body.appendChild(f); f.submit();";
}

// Every way out of the SPA is stopped before anything reaches the target: no request, no
// body. Each is logged once, and the SPA's document keeps running as it was.
TEST_F(MainWindowHooksTest, TopLevelNavigationsAwayAreStoppedBeforeAnythingIsSentAndThePageStays) {
  const auto view = open_main();
  EXPECT_TRUE(log().empty()) << "a frame is no top-level navigation";
  const Url spa = *view.url();

  const std::string away = away_origin();
  const std::string nobody = "http://127.0.0.1:" + std::to_string(test::unused_loopback_port());
  const struct {
    const char* how;
    std::string script;
    std::string refused;  // the origin the log line names
    bool click = false;   // the frame acts on a click
  } cases[] = {
      {"link", "var a = document.createElement('a'); a.href = '" + away_url("/page?via=link") +
                   "'; document.body.appendChild(a); a.click();", away},
      {"location.href", "location.href = '" + away_url("/page?via=href") + "';", away},
      {"location.replace", "location.replace('" + away_url("/page?via=replace") + "');", away},
      {"form GET", form_script("GET", away_url("/page")), away},
      {"form POST with a body", form_script("POST", away_url("/page")), away},
      {"meta refresh", "var m = document.createElement('meta'); m.httpEquiv = 'refresh';"
                       "m.content = '0;url=" + away_url("/page?via=refresh") + "'; document.head.appendChild(m);", away},
      {"window.open _self", "window.open('" + away_url("/page?via=self") + "', '_self');", away},
      {"window.open _top", "window.open('" + away_url("/page?via=top") + "', '_top');", away},
      {"top.location from a cross-origin frame", "frames[0].postMessage('" + away_url("/page?via=frame") + "', '*');", away, true},
      {"server redirect", "location.href = '/to-away';", away},
      {"redirect chain through a foreign origin back to the server", "location.href = '/chain';", away},
      // No answer to refuse, and no error page either.
      {"no server there", "location.href = '" + nobody + "/';", nobody},
      {"server redirect to an embedded page", "location.href = '/to-setup';", "null"},
      {"server redirect to view-source", "location.href = '/to-view-source';", "null"},
      {"data: page", "location.href = 'data:text/html,<p>data';", "null"},
      // WebKit refuses a remote page's move to an embedded (local) page in the web process,
      // before any decision: the shell is never told, so there is nothing to log.
      {"embedded page", "location.href = 'orvane://localhost/setup.html';", ""},
      {"view-source page", "location.href = 'view-source:" + spa.href() + "';", "null"},
  };
  size_t refused = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string token = "document " + std::to_string(&c - cases);
    ASSERT_TRUE(view.eval("window.token = '" + token + "';" + c.script).has_value());
    if (!c.refused.empty()) {
      ++refused;
      if (c.click) {
        ASSERT_TRUE(click_frame_until([&] { return log().size() >= refused; }));
      }
      ASSERT_TRUE(wait([&] { return log().size() >= refused; })) << c.how;
      EXPECT_EQ(log().back(), "main window navigation refused: " + c.refused);
    }
    // Still the same document: what was set in it is there.
    ASSERT_TRUE(posted(view, "'still ' + window.token", "still " + token));
    EXPECT_EQ(log().size(), refused) << "logged more than once";
    EXPECT_TRUE(away_.requests().empty()) << away_.requests().front().target;
    EXPECT_EQ(view.url()->href(), spa.href());
  }
  EXPECT_EQ(count_path("/"), 1) << "the SPA was loaded again";
}

// WebKit itself drops the page when the server redirects it to a data: page, after the
// redirecting address has committed: the window goes back to the SPA's page once.
TEST_F(MainWindowHooksTest, AServerRedirectToADataPageIsLoggedOnceAndTheLastPageComesBackOnce) {
  const auto view = open_main();
  const Url spa = *view.url();
  ASSERT_TRUE(view.eval("location.href = '/to-data';").has_value());
  ASSERT_TRUE(wait([&] { return !log().empty(); }));
  EXPECT_EQ(log(), std::vector<std::string>{"main window navigation refused: null"});
  ASSERT_TRUE(wait([&] { return count_path("/") == 2; })) << "the SPA's page did not come back";
  // A loop would ask for the redirecting page again about once a second.
  EXPECT_FALSE(wait([&] { return count_path("/to-data") > 2 || count_path("/") > 2; }, 10s));
  EXPECT_EQ(log().size(), 1u);
  ASSERT_TRUE(posted(view, "'back ' + window.marker", "back spa"));
  EXPECT_EQ(view.url()->href(), spa.href());
}

// WebKit never connects to some ports (25, 6000, ...). A page's own move to one is stopped in
// its web process before the shell hears of it; a server's redirect to one the shell hears of,
// and it is logged like any other refusal, the SPA's page staying.
TEST_F(MainWindowHooksTest, AServerRedirectToAPortWebKitNeverConnectsToIsLoggedOnceAndTheSpaStays) {
  server_.route("/to-port-25", Reply::redirect(302, "http://127.0.0.1:25/page"));
  const auto view = open_main();
  const Url spa = *view.url();
  ASSERT_TRUE(view.eval("location.href = '/to-port-25';").has_value());
  ASSERT_TRUE(wait([&] { return !log().empty(); }));
  EXPECT_EQ(log(), std::vector<std::string>{"main window navigation refused: http://127.0.0.1:25"});
  ASSERT_TRUE(posted(view, "'shown ' + window.marker", "shown spa"));
  EXPECT_EQ(view.url()->href(), spa.href());
  EXPECT_EQ(log().size(), 1u);
}

TEST_F(MainWindowHooksTest, TheServersPagesBlankAndBlobPagesAndThirdPartyFramesStillLoad) {
  const auto view = open_main();
  // A third-party frame moves itself to another third party's page: both are asked for.
  ASSERT_TRUE(view.eval("var f = document.createElement('iframe'); f.src = '" + foreign_url("/frame-hop") +
                        "'; document.body.appendChild(f);").has_value());
  EXPECT_TRUE(wait([&] { return count("/frame-hop") == 1 && away_.requests().size() == 1; }));
  EXPECT_EQ(away_.requests().at(0).target, "/second");

  const struct {
    const char* how;
    std::string script;
    std::function<bool(const Url&)> arrived;
  } cases[] = {
      {"another path, query and fragment", "location.href = '/other?x=1#part';",
       [&](const Url& u) { return u.href() == server_.url("/other?x=1#part") && count("/other?x=1") == 1; }},
      {"blob page of the server's origin",
       "location.href = URL.createObjectURL(new Blob([\"<script>fetch('" + server_.url("/from-blob") +
           "');</scr\" + \"ipt>\"], {type: 'text/html'}));",
       [&](const Url& u) { return u.scheme() == "blob" && count("/from-blob") == 1; }},
      {"about:blank", "location.href = 'about:blank';", [](const Url& u) { return u.href() == "about:blank"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(view.eval(c.script).has_value());
    EXPECT_TRUE(wait([&] {
      const auto shown = view.url();
      return shown && c.arrived(*shown);
    }));
  }
  EXPECT_TRUE(log().empty());
}

}  // namespace
}  // namespace orvane::test
