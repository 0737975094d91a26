// Windows and web views on real WebKit: embedded pages, init scripts, navigation, popups,
// page dialogs.

#include <signal.h>

#include <algorithm>
#include <atomic>

#include "fixture.h"

namespace orvane::shell::test {
namespace {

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
    server_.route("/app", [](const RecordedRequest& r) {
      const auto t = r.query("t");
      return content("<!doctype html><title>" + (t ? "app-" + *t : std::string("app")) + "</title>");
    });
    server_.route("/popup-page",
                  content("<!doctype html><script>document.title = document.cookie + ',' +"
                          " typeof window.__ORVANE_IPC__ + ',' + typeof window.__MARK__;</script>"));
    foreign_.route("/app", content("<!doctype html><title>foreign</title>"));
    for (TestHttpServer* s : {&server_, &foreign_}) {
      s->route("/reached", [this](const RecordedRequest&) {
        ++reached_;
        return content("<!doctype html><title>reached</title>");
      });
    }
    grant({"x"}, {"main"}, true, {server_.origin() + "/*"});
    pages_.add(
        "/inner.html",
        "<!doctype html><title>inner</title><script>"
        "parent.postMessage(String(window.__MARK__) + ',' + typeof window.__ORVANE_IPC__, '*');"
        "</script>");
  }

  Url at(const TestHttpServer& s, const std::string& path) {
    return *Url::parse(s.origin() + path);
  }

  TestHttpServer foreign_;
  std::atomic<int> reached_{0};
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
  ASSERT_TRUE(wait([&] {
    auto url = w->webview().url();
    return url && url->href() == "about:blank";
  }));
  report(*w, "String(window.__MARK__)");
  EXPECT_TRUE(wait_title("main", "marked")) << last_title("main");
}

TEST_F(WindowTest, ARefusedNavigationLeavesThePageWhereItWas) {
  std::vector<std::string> asked;
  auto server_origin = at(server_, "/").origin();
  auto w = window("main", WindowUrl::external(at(server_, "/app")))
               .on_navigation([&](const Url& target) {
                 asked.push_back(target.href());
                 return target.origin().same_as(server_origin);
               })
               .build();
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE(wait_title("main", "app"));
  const std::string refused = at(foreign_, "/app").href();
  ASSERT_TRUE(w->webview().eval("location.href = '" + refused + "';").has_value());
  ASSERT_TRUE(wait([&] { return std::find(asked.begin(), asked.end(), refused) != asked.end(); }));
  ASSERT_TRUE(w->webview().eval("location.href = '/app?t=after';").has_value());
  ASSERT_TRUE(wait_title("main", "app-after"));
  EXPECT_EQ(w->webview().url()->href(), at(server_, "/app?t=after").href());
  std::lock_guard lock(titles_mutex_);
  EXPECT_EQ(std::count(titles_["main"].begin(), titles_["main"].end(), "foreign"), 0);
}

// A window with a top-frame origin stops a top-level load of any other origin before it is
// sent, and its hook hears once of the address that was stopped. The origin is compared as
// a whole: scheme, host and the exact port.
TEST_F(WindowTest, ATopFrameOriginStopsEveryOtherOriginBeforeItsRequestIsSent) {
  const std::string port = std::to_string(server_.port());
  const struct {
    const char* how;
    std::string allowed;  // the window's top-frame origin
    std::string target;
    bool sent;
  } cases[] = {
      {"the origin itself", server_.origin(), server_.origin() + "/reached", true},
      {"the origin with a user name and password", server_.origin(),
       "http://user:secret@127.0.0.1:" + port + "/reached", true},
      {"another port", server_.origin(), foreign_.origin() + "/reached", false},
      {"a user name that looks like the origin", server_.origin(),
       "http://127.0.0.1:" + port + "@127.0.0.1:" + std::to_string(foreign_.port()) + "/reached", false},
      {"a port that starts with the allowed one", "http://127.0.0.1:" + port.substr(0, port.size() - 1),
       server_.origin() + "/reached", false},
      {"the scheme's default port", "http://127.0.0.1", server_.origin() + "/reached", false},
  };
  int expected_reached = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const Origin allowed = Url::parse(c.allowed)->origin();
    std::vector<std::string> asked;
    const std::string label = "guarded-" + std::to_string(&c - cases);
    auto w = window(label, WindowUrl::external(*Url::parse("about:blank")))
                 .on_navigation([&](const Url& target) {
                   asked.push_back(target.href());
                   return target.scheme() == "about" || target.origin().same_as(allowed);
                 })
                 .top_frame_origin(*Url::parse(c.allowed))
                 .build();
    ASSERT_TRUE(w.has_value());
    ASSERT_TRUE(wait([&] { return testing::top_frame_rules_installed(*w); }));
    const std::string target = Url::parse(c.target)->href();
    ASSERT_TRUE(w->webview().eval("location.href = '" + target + "';").has_value());
    if (c.sent) {
      ++expected_reached;
      ASSERT_TRUE(wait_title(label, "reached"));
    } else {
      ASSERT_TRUE(wait([&] { return std::find(asked.begin(), asked.end(), target) != asked.end(); }));
      EXPECT_EQ(std::count(asked.begin(), asked.end(), target), 1);
      EXPECT_EQ(w->webview().url()->href(), "about:blank");
    }
    EXPECT_EQ(reached_, expected_reached);
    ASSERT_TRUE(w->close().has_value());
  }
}

TEST_F(WindowTest, PageDialogsAnswerWithoutAskingAnyone) {
  Window w = open("main", WindowUrl::app("page.html"));
  ASSERT_TRUE(wait_title("main", "Embedded"));
  report(w, "[String(alert('a')), String(confirm('b')), String(prompt('c', 'default'))].join(',')");
  EXPECT_TRUE(wait_title("main", "undefined,false,null")) << last_title("main");
}

TEST_F(WindowTest, APopupWindowSharesTheEnvironmentButNotScriptsOrChannel) {
  std::vector<std::string> asked;
  auto w = window("main", WindowUrl::external(at(server_, "/app")))
               .init_script("window.__MARK__ = 1;")
               .on_new_window([&](const Url& url, const NewWindowFeatures& features) {
                 asked.push_back(url.pathname());
                 if (url.pathname() != "/popup-page") return NewWindowResponse::refuse();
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
  ASSERT_TRUE(wait_title("popup", "k=v,undefined,undefined")) << last_title("popup");
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(app().windows().size(), 2u);
}

// A web process that ends, killed or ended by the program, is the window's event with its
// reason; the view then shows nothing new until it loads a page, which works as before.
TEST_F(WindowTest, AnEndedWebProcessIsAWindowEventWithItsReasonAndTheNextLoadWorks) {
  std::vector<WindowEvent> ended;
  Window w = open("main", WindowUrl::external(at(server_, "/app")));
  ASSERT_TRUE(w.on_event([&](const WindowEvent& e) {
                 if (e.kind == WindowEventKind::WebProcessTerminated) ended.push_back(e);
               }).has_value());
  ASSERT_TRUE(wait_title("main", "app"));

  const auto killed = web_processes();
  ASSERT_FALSE(killed.empty());
  for (pid_t pid : killed) ::kill(pid, SIGKILL);
  ASSERT_TRUE(wait([&] { return !ended.empty(); }));
  EXPECT_EQ(ended[0].label, "main");
  EXPECT_EQ(ended[0].termination, WebProcessTermination::Crashed);
  ASSERT_TRUE(w.webview().navigate(at(server_, "/app?t=again")).has_value());
  ASSERT_TRUE(wait_title("main", "app-again"));
  report(w, "typeof window.__ORVANE_IPC__");
  EXPECT_TRUE(wait_title("main", "object")) << "the bridge is back: " << last_title("main");

  ASSERT_TRUE(testing::end_web_process(w).has_value());
  ASSERT_TRUE(wait([&] { return ended.size() == 2; }));
  EXPECT_EQ(ended[1].termination, WebProcessTermination::EndedByProgram);
  ASSERT_TRUE(w.webview().navigate(at(server_, "/app?t=third")).has_value());
  EXPECT_TRUE(wait_title("main", "app-third"));
  EXPECT_EQ(ended.size(), 2u);
}

}  // namespace
}  // namespace orvane::shell::test
