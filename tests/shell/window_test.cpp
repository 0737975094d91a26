// Windows and web views on real WebKit: embedded pages, init scripts, navigation, popups,
// page dialogs.

#include <algorithm>

#include "fixture.h"

namespace orvane::shell::test {
namespace {

// Serves embedded pages through pages_, dynamic pages through server_ and a second origin through
// foreign_, so tests can compare same-origin and cross-origin behaviour.
class WindowTest : public ShellTest {
 protected:
  void prepare() override {
    pages_.add("/page.html", "<!doctype html><title>Embedded</title><p>hello</p>");
    pages_.add("/index.html", "<!doctype html><title>Index</title>");
    // Embedded pages are of different origins to each other, so the inner frame tells what
    // it saw by a message rather than being read by its parent.
    pages_.add("/frames.html",
               "<!doctype html><title>frames</title><script>window.seen = window.__MARK__;"
               "window.addEventListener('message', function (e) {"
               "  document.title = window.seen + ',' + e.data; });</script>"
               "<iframe id=f src=\"inner.html\"></iframe>");
    // The title follows the t parameter: /app gives "app" and /app?t=after gives "app-after",
    // which lets a test see that a later navigation landed.
    server_.http().Get("/app", [](const httplib::Request& req, httplib::Response& res) {
      std::string title = req.has_param("t") ? "app-" + req.get_param_value("t") : "app";
      res.set_content("<!doctype html><title>" + title + "</title>", "text/html");
    });
    // Reports, as its title, the cookie it sees, the type of the bridge object and the type of the
    // init-script mark, e.g. "k=v,undefined,undefined" in a popup that shares cookies but got
    // neither.
    server_.http().Get("/popup-page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<!doctype html><script>document.title = document.cookie + ',' +"
          " typeof window.__ORVANE_IPC__ + ',' + typeof window.__MARK__;</script>",
          "text/html");
    });
    foreign_.http().Get("/app", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<!doctype html><title>foreign</title>", "text/html");
    });
    foreign_.start();
    grant({"x"}, {"main"}, true, {server_.origin() + "/*"});
    // When neither the init script nor the bridge reaches the frame, this posts
    // "undefined,undefined", and frames.html turns that into the title
    // "marked,undefined,undefined".
    pages_.add(
        "/inner.html",
        "<!doctype html><title>inner</title><script>"
        "parent.postMessage(String(window.__MARK__) + ',' + typeof window.__ORVANE_IPC__, '*');"
        "</script>");
  }

  // The parsed URL is dereferenced without a check, so origin plus path must form a URL that
  // parses.
  Url at(const LoopbackServer& s, const std::string& path) {
    return *Url::parse(s.origin() + path);
  }

  LoopbackServer foreign_;
};

TEST_F(WindowTest, ShowsAnEmbeddedPageUnderItsLabel) {
  Window w = open("main", WindowUrl::app("page.html"));
  ASSERT_TRUE(wait_title("main", "Embedded"));
  auto url = w.webview().url();
  ASSERT_TRUE(url.has_value()) << url.error().message;
  EXPECT_EQ(url->href(), "orvane://localhost/page.html");
  ASSERT_TRUE(app().window("main").has_value());
  EXPECT_EQ(app().window("main")->label(), "main");
  EXPECT_FALSE(app().window("other").has_value());
}

TEST_F(WindowTest, EmbeddedPagesResolveWithoutExtensionAndFallBackToTheIndex) {
  // "page" has no extension, the .png path matches no page and must land on the index, and the
  // percent-encoded path must resolve like its decoded form.
  open("a", WindowUrl::app("page"));
  open("b", WindowUrl::app("no-such-page.png"));
  open("c", WindowUrl::app("%70age.html"));
  EXPECT_TRUE(wait_title("a", "Embedded"));
  EXPECT_TRUE(wait_title("b", "Index"));
  EXPECT_TRUE(wait_title("c", "Embedded"));
}

TEST_F(WindowTest, ASecondWindowWithTheSameLabelIsRefused) {
  open("main", WindowUrl::app("page.html"));
  auto second = window("main", WindowUrl::app("page.html")).build();
  ASSERT_FALSE(second.has_value());
  EXPECT_NE(second.error().message.find("main"), std::string::npos);
}

TEST_F(WindowTest, InitScriptRunsInTheTopFrameOnlyBeforeThePage) {
  auto w = window("main", WindowUrl::app("frames.html"))
               .init_script("window.__MARK__ = 'marked';")
               .build();
  ASSERT_TRUE(w.has_value());
  // The top frame saw the mark before its own script; the frame saw neither it nor the bridge.
  EXPECT_TRUE(wait_title("main", "marked,undefined,undefined")) << last_title("main");
}

TEST_F(WindowTest, InitScriptAlsoRunsOnTheBlankPage) {
  auto w = window("main", WindowUrl::external(*Url::parse("about:blank")))
               .init_script("window.__MARK__ = 'marked';")
               .build();
  ASSERT_TRUE(w.has_value());
  // Waits until the view reports about:blank, so the report below evaluates on the blank page
  // rather than before it has loaded.
  ASSERT_TRUE(wait([&] {
    auto url = w->webview().url();
    return url && url->href() == "about:blank";
  }));
  report(*w, "String(window.__MARK__)");
  EXPECT_TRUE(wait_title("main", "marked")) << last_title("main");
}

TEST_F(WindowTest, ARefusedNavigationLeavesThePageWhereItWas) {
  std::vector<std::string> asked;
  // Computed once outside the handler; the handler allows a target only when its origin is the
  // same as server_'s.
  auto server_origin = at(server_, "/").origin();
  auto w = window("main", WindowUrl::external(at(server_, "/app")))
               .on_navigation([&](const Url& target) {
                 asked.push_back(target.href());
                 // Returning false refuses the navigation; the handler still records every target
                 // it was asked about.
                 return target.origin().same_as(server_origin);
               })
               .build();
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE(wait_title("main", "app"));
  const std::string refused = at(foreign_, "/app").href();
  ASSERT_TRUE(w->webview().eval("location.href = '" + refused + "';").has_value());
  // Waiting until the refused URL has been asked about makes the refusal happen before the next,
  // allowed navigation starts.
  ASSERT_TRUE(wait([&] { return std::find(asked.begin(), asked.end(), refused) != asked.end(); }));
  ASSERT_TRUE(w->webview().eval("location.href = '/app?t=after';").has_value());
  ASSERT_TRUE(wait_title("main", "app-after"));
  EXPECT_EQ(w->webview().url()->href(), at(server_, "/app?t=after").href());
  // titles_ is shared with the fixture's title recording, so it is read under titles_mutex_; no
  // title "foreign" means the refused page never loaded.
  std::lock_guard lock(titles_mutex_);
  EXPECT_EQ(std::count(titles_["main"].begin(), titles_["main"].end(), "foreign"), 0);
}

TEST_F(WindowTest, PageDialogsAnswerWithoutAskingAnyone) {
  Window w = open("main", WindowUrl::app("page.html"));
  ASSERT_TRUE(wait_title("main", "Embedded"));
  // Each dialog must return at once without asking anyone: alert gives undefined, confirm false
  // and prompt null, joined as "undefined,false,null".
  report(w, "[String(alert('a')), String(confirm('b')), String(prompt('c', 'default'))].join(',')");
  EXPECT_TRUE(wait_title("main", "undefined,false,null")) << last_title("main");
}

TEST_F(WindowTest, APopupWindowSharesTheEnvironmentButNotScriptsOrChannel) {
  std::vector<std::string> asked;
  auto w = window("main", WindowUrl::external(at(server_, "/app")))
               .init_script("window.__MARK__ = 1;")
               .on_new_window([&](const Url& url, const NewWindowFeatures& features) {
                 asked.push_back(url.pathname());
                 // window.open('/other') is refused here, so only /popup-page gets a window.
                 if (url.pathname() != "/popup-page") return NewWindowResponse::refuse();
                 // features.environment is passed on so the popup shares cookies with the opener;
                 // no init script is given, so the popup has no mark.
                 auto popup = window("popup", WindowUrl::external(url))
                                  .environment(features.environment)
                                  .focused(false)
                                  .build();
                 return popup ? NewWindowResponse::opened(*popup) : NewWindowResponse::refuse();
               })
               .build();
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE(wait_title("main", "app"));
  ASSERT_TRUE(w->webview()
                  .eval("document.cookie = 'k=v'; window.open('/other');"
                        "window.open('/popup-page');")
                  .has_value());
  // k=v shows that the cookie set by main was shared; the two undefined show no bridge and no init
  // script in the popup.
  ASSERT_TRUE(wait_title("popup", "k=v,undefined,undefined")) << last_title("popup");
  // Both window.open calls reached the handler, but only main and the popup exist.
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(app().windows().size(), 2u);
}

}  // namespace
}  // namespace orvane::shell::test
