// The page-to-host command channel: invoke, replies, grants, and pages that must not get in.

#include <thread>

#include "fixture.h"

namespace orvane::shell::test {
namespace {

class ChannelTest : public ShellTest {
 protected:
  void prepare() override {
    foreign_.route("/app", content("<!doctype html><title>app</title>"));
    pages_.add("/page.html", "<!doctype html><title>page</title>");
    acl_.manifests[std::string(kAppManifest)].permissions["allow-late"] = {
        "allow-late", {"late"}, {}};
    server_.route("/app", [](const RecordedRequest& r) {
      const auto t = r.query("t");
      return content("<!doctype html><title>" + (t ? "app-" + *t : std::string("app")) + "</title>");
    });
    // Once the frame has made its posts, calls a command of its own: its answer comes after
    // the shell has taken every post of the frame, which went the same way before it.
    server_.route("/framed", [this](const RecordedRequest&) {
      return content(
          "<!doctype html><title>framed</title><script>"
          "window.addEventListener('message', function (e) {"
          "  if (e.data !== 'attacked') return;"
          "  document.title = 'posted';"
          "  window.__ORVANE_IPC__.invoke('probe', {}).then(function () { document.title = "
          "'probed'; });"
          "});</script><iframe src=\"" +
              foreign_.origin() + "/attacker\"></iframe>");
    });
    // Posts without the key: text, and arrays of the shape of the bridge's own messages, two
    // of them JSON text four times the channel's limit of 1 MiB, then asks the framing page
    // to call a command. Which parts of a message the channel reads before its key matches
    // is pinned without WebKit (channel_core_test); bigger posts would only cost WebKit's
    // copying, the time a loaded machine has least of.
    foreign_.route("/attacker", [](const RecordedRequest&) {
      return content(
          "<!doctype html><script>"
          "var h = window.webkit && window.webkit.messageHandlers && "
          "window.webkit.messageHandlers.orvane;"
          "if (h) {"
          "  h.postMessage('{\\\"s\\\":\\\"\\\",\\\"id\\\":1,\\\"cmd\\\":\\\"attack\\\"}');"
          "  h.postMessage(['', 1, 'attack', 'null']);"
          "  h.postMessage(['00000000000000000000000000000000', 2, 'attack', 'null']);"
          "  h.postMessage([1, 3, 'attack', 'null']);"
          "  h.postMessage(['x'.repeat(1024 * 1024), 4, 'attack', 'null']);"
          "  var big = '[' + '0,'.repeat(2 * 1024 * 1024 - 1) + '0]';"
          "  h.postMessage(big);"
          "  h.postMessage(['00000000000000000000000000000000', 5, 'attack', big]);"
          "}"
          "try { parent.__ORVANE_IPC__.invoke('attack', {}); } catch (e) {}"
          "parent.postMessage('attacked', '*');"
          "</script>");
    });
    // Leaves at once for the next hop, as long as there is one.
    server_.route("/hop", [](const RecordedRequest& r) {
      int n = std::stoi(r.query("n").value_or(""));
      std::string script = n > 0 ? "location.replace('/hop?n=" + std::to_string(n - 1) + "');"
                                 : "document.title = 'landed';";
      return content("<!doctype html><script>" + script + "</script>");
    });
    server_.route("/redirect", Reply::redirect(302, foreign_.origin() + "/app"));
    const std::vector<std::string> commands = {"ok",    "bad",    "later",  "args",
                                               "probe", "attack", "nobody", "hold"};
    std::vector<std::string> remote = {server_.origin() + "/*"};
    if (orvane::test::can_listen_on("::1")) {
      v6_.emplace("::1");
      v6_->route("/app", content("<!doctype html><title>app</title>"));
      remote.push_back(v6_->origin() + "/*");
    }
    grant(commands, {"main"}, true, remote);
    handler_ = [this](Command c) {
      calls_[c.name()]++;
      if (c.name() == "ok" || c.name() == "probe" || c.name() == "attack" || c.name() == "late") {
        c.responder().resolve();
        return true;
      }
      if (c.name() == "bad") {
        c.responder().reject("it failed");
        return true;
      }
      if (c.name() == "args") {
        auto url = c.string_arg("url");
        c.responder().reply(url ? Status() : Status(std::unexpected(url.error())));
        return true;
      }
      if (c.name() == "hold") {
        held_.push_back(std::move(c.responder()));
        return true;
      }
      if (c.name() == "later") {
        std::thread([c = std::move(c)]() mutable {
          c.responder().reject("late");
          c.responder().resolve();  // a second reply goes nowhere
        }).detach();
        return true;
      }
      return false;
    };
  }

  std::string invoke_outcome(const std::string& call) {
    return call +
           ".then(function (v) { return 'resolved:' + JSON.stringify(v); }, "
           "function (e) { return typeof e + ':' + e; })";
  }

  std::map<std::string, int> calls_;
  std::vector<Responder> held_;  // the replies of "hold", sent by the test
  TestHttpServer foreign_;
  std::optional<TestHttpServer> v6_;  // granted too, when the system has an IPv6 loopback
};

TEST_F(ChannelTest, InvokeResolvesWithNullAndRejectsWithPlainText) {
  Window w = open("main", WindowUrl::app("page.html"));
  ASSERT_TRUE(wait_title("main", "page"));
  report(w, invoke_outcome("window.__ORVANE_IPC__.invoke('ok', {})"));
  EXPECT_TRUE(wait_title("main", "resolved:null")) << last_title("main");
  report(w, invoke_outcome("window.__ORVANE_IPC__.invoke('bad')"));
  EXPECT_TRUE(wait_title("main", "string:it failed")) << last_title("main");
  report(w, invoke_outcome("window.__ORVANE_IPC__.invoke('later', {})"));
  EXPECT_TRUE(wait_title("main", "string:late")) << last_title("main");
}

TEST_F(ChannelTest, TheShellAnswersWhatNoHandlerTakesOrNoGrantAllows) {
  Window w = open("main", WindowUrl::app("page.html"));
  ASSERT_TRUE(wait_title("main", "page"));
  report(w, invoke_outcome("window.__ORVANE_IPC__.invoke('nobody', {})"));
  EXPECT_TRUE(wait_title("main", "string:command nobody not found")) << last_title("main");
  report(w, invoke_outcome("window.__ORVANE_IPC__.invoke('secret', {})"));
  ASSERT_TRUE(wait([&] {
    return last_title("main").starts_with("string:command secret not allowed");
  })) << last_title("main");
  EXPECT_EQ(calls_.count("secret"), 0u);
  EXPECT_EQ(calls_["nobody"], 1);
}

TEST_F(ChannelTest, AnUnreadableArgumentNamesTheCommandAndTheKey) {
  Window w = open("main", WindowUrl::app("page.html"));
  ASSERT_TRUE(wait_title("main", "page"));
  report(w, invoke_outcome("window.__ORVANE_IPC__.invoke('args', {url: 5})"));
  ASSERT_TRUE(wait([&] { return last_title("main").starts_with("string:"); }));
  EXPECT_NE(last_title("main").find("args"), std::string::npos);
  EXPECT_NE(last_title("main").find("\"url\""), std::string::npos);
  report(w, invoke_outcome("window.__ORVANE_IPC__.invoke('args', {url: 'x'})"));
  EXPECT_TRUE(wait_title("main", "resolved:null")) << last_title("main");
}

TEST_F(ChannelTest, AForeignDocumentNeverSeesTheBridge) {
  const std::string probe =
      "typeof window.__ORVANE_IPC__ + ',' + typeof (window.webkit && "
      "window.webkit.messageHandlers.orvane)";
  // A granted origin in a window that holds no grant.
  Window other = open("other", WindowUrl::external(*Url::parse(server_.origin() + "/app")));
  ASSERT_TRUE(wait_title("other", "app"));
  report(other, probe);
  EXPECT_TRUE(wait_title("other", "undefined,undefined")) << last_title("other");

  Window main = open("main", WindowUrl::app("page.html"));
  ASSERT_TRUE(wait_title("main", "page"));
  const std::vector<std::string> foreign = {
      // Another origin (the same host, another port) in the granted window.
      foreign_.origin() + "/app",
      // A server redirect from the granted origin to a foreign one.
      server_.origin() + "/redirect",
  };
  for (const auto& url : foreign) {
    SCOPED_TRACE(url);
    ASSERT_TRUE(main.webview().navigate(*Url::parse(url)).has_value());
    ASSERT_TRUE(wait_title("main", "app")) << last_title("main");
    report(main, probe);
    EXPECT_TRUE(wait_title("main", "undefined,object")) << last_title("main");
    ASSERT_TRUE(main.webview().navigate(*Url::parse("orvane://localhost/page.html")).has_value());
    ASSERT_TRUE(wait_title("main", "page"));
  }
  EXPECT_TRUE(calls_.empty());
}

TEST_F(ChannelTest, ACrossOriginFrameCannotPostCommands) {
  open("main", WindowUrl::external(*Url::parse(server_.origin() + "/framed")));
  // The page's answer ends the wait; the bound is only for a page that never answers, and
  // lies well past what a loaded machine takes for the posts.
  ASSERT_TRUE(wait_title("main", "probed", std::chrono::seconds(100)))
      << "the title got as far as: " << last_title("main");
  EXPECT_EQ(calls_["probe"], 1);
  EXPECT_EQ(calls_["attack"], 0);
}

TEST_F(ChannelTest, AGrantedIPv6OriginGetsTheBridge) {
  if (!v6_) GTEST_SKIP() << "no IPv6 loopback address on this system";
  Window w = open("main", WindowUrl::external(*Url::parse(v6_->origin() + "/app")));
  ASSERT_TRUE(wait_title("main", "app"));
  report(w, invoke_outcome("window.__ORVANE_IPC__.invoke('ok', {})"));
  EXPECT_TRUE(wait_title("main", "resolved:null")) << last_title("main");
}

TEST_F(ChannelTest, AnOversizedCallIsRefusedWithItsNameAndTheLimit) {
  Window w = open("main", WindowUrl::app("page.html"));
  ASSERT_TRUE(wait_title("main", "page"));
  // Over the limit by its arguments, then by its name; a call just under it goes through.
  report(w, invoke_outcome("window.__ORVANE_IPC__.invoke('ok', {text: 'y'.repeat(1024 * 1024)})"));
  EXPECT_TRUE(wait_title("main",
                         "string:command ok refused: its message is larger than the limit of "
                         "1048576 bytes (1 MiB)"))
      << last_title("main").substr(0, 200);
  report(w, invoke_outcome("window.__ORVANE_IPC__.invoke('z'.repeat(2 * 1024 * 1024), {})"));
  ASSERT_TRUE(wait([&] {
    return last_title("main").starts_with("string:command (a name of 2097152");
  })) << last_title("main").substr(0, 200);
  report(w, invoke_outcome("window.__ORVANE_IPC__.invoke('ok', {text: 'y'.repeat(1000 * 1000)})"));
  EXPECT_TRUE(wait_title("main", "resolved:null")) << last_title("main").substr(0, 200);
  EXPECT_EQ(calls_["ok"], 1);
}

TEST_F(ChannelTest, AReplyReachesOnlyTheDocumentThatMadeTheCall) {
  Window w = open("main", WindowUrl::external(*Url::parse(server_.origin() + "/app?t=first")));
  ASSERT_TRUE(wait_title("main", "app-first"));
  report(w, invoke_outcome("window.__ORVANE_IPC__.invoke('hold', {})"));
  ASSERT_TRUE(wait([&] { return held_.size() == 1; }));
  ASSERT_TRUE(w.webview().navigate(*Url::parse(server_.origin() + "/app?t=second")).has_value());
  ASSERT_TRUE(wait_title("main", "app-second"));
  // The same call id in the next document.
  report(w, invoke_outcome("window.__ORVANE_IPC__.invoke('hold', {})"));
  ASSERT_TRUE(wait([&] { return held_.size() == 2; }));
  held_[0].reject("for the first page");
  held_[1].reject("for the second page");
  EXPECT_TRUE(wait_title("main", "string:for the second page")) << last_title("main");
}

TEST_F(ChannelTest, EachOfManyQuickDocumentsGetsTheKeyTheShellExpects) {
  Window w = open("main", WindowUrl::external(*Url::parse(server_.origin() + "/hop?n=8")));
  ASSERT_TRUE(wait_title("main", "landed"));
  report(w, invoke_outcome("window.__ORVANE_IPC__.invoke('ok', {})"));
  EXPECT_TRUE(wait_title("main", "resolved:null")) << last_title("main");
}

TEST_F(ChannelTest, APageShownAgainByHistoryCanStillCall) {
  Window w = open("main", WindowUrl::external(*Url::parse(server_.origin() + "/app?t=first")));
  ASSERT_TRUE(wait_title("main", "app-first"));
  ASSERT_TRUE(w.webview().navigate(*Url::parse(server_.origin() + "/app?t=second")).has_value());
  ASSERT_TRUE(wait_title("main", "app-second"));
  ASSERT_TRUE(w.webview().eval("history.back();").has_value());
  ASSERT_TRUE(wait_title("main", "app-first"));
  report(w, invoke_outcome("window.__ORVANE_IPC__.invoke('ok', {})"));
  EXPECT_TRUE(wait_title("main", "resolved:null")) << last_title("main");
}

TEST_F(ChannelTest, ACapabilityAddedAtRunTimeOpensTheCommandToItsPages) {
  Window main = open("main", WindowUrl::external(*Url::parse(server_.origin() + "/app")));
  Window late = open("late-window", WindowUrl::external(*Url::parse(server_.origin() + "/app")));
  ASSERT_TRUE(wait_title("main", "app"));
  ASSERT_TRUE(wait_title("late-window", "app"));
  report(main, invoke_outcome("window.__ORVANE_IPC__.invoke('late', {})"));
  ASSERT_TRUE(
      wait([&] { return last_title("main").starts_with("string:command late not allowed"); }));

  Capability unknown{"broken", "", {"main"}, false, {server_.origin() + "/*"}, {"allow-nothing"}};
  EXPECT_FALSE(app().add_capability(unknown).has_value());

  Capability added{"late",        "", {"main", "late-window"}, false, {server_.origin() + "/*"},
                   {"allow-late"}};
  ASSERT_TRUE(app().add_capability(added).has_value());
  report(main, invoke_outcome("window.__ORVANE_IPC__.invoke('late', {})"));
  EXPECT_TRUE(wait_title("main", "resolved:null")) << last_title("main");

  // A window that held no grant gets the bridge with its next page.
  ASSERT_TRUE(late.webview().navigate(*Url::parse(server_.origin() + "/app?t=again")).has_value());
  ASSERT_TRUE(wait_title("late-window", "app-again"));
  report(late, invoke_outcome("window.__ORVANE_IPC__.invoke('late', {})"));
  EXPECT_TRUE(wait_title("late-window", "resolved:null")) << last_title("late-window");
  EXPECT_EQ(calls_["late"], 2);
}

}  // namespace
}  // namespace orvane::shell::test
