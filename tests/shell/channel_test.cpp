// The page-to-host command channel: invoke, replies, grants, and pages that must not get in.

#include <thread>

#include "fixture.h"

namespace orvane::shell::test {
namespace {

// Uses two loopback servers: server_ is the granted origin and foreign_ differs from it by port.
// Every command is answered by one handler that counts each call by name.
class ChannelTest : public ShellTest {
 protected:
  void prepare() override {
    foreign_.http().Get("/app", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<!doctype html><title>app</title>", "text/html");
    });
    pages_.add("/page.html", "<!doctype html><title>page</title>");
    // Registers a permission allow-late for the command late, but no capability uses it yet, so
    // late is refused until a test adds one.
    acl_.manifests[std::string(kAppManifest)].permissions["allow-late"] = {
        "allow-late", {"late"}, {}};
    server_.http().Get("/app", [](const httplib::Request& req, httplib::Response& res) {
      std::string title = req.has_param("t") ? "app-" + req.get_param_value("t") : "app";
      res.set_content("<!doctype html><title>" + title + "</title>", "text/html");
    });
    // The framed page invokes probe only after the foreign frame's "attacked" message arrives. A
    // title of probed therefore shows that the frame's own tries have already run.
    server_.http().Get("/framed", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<!doctype html><title>framed</title><script>"
          "window.addEventListener('message', function (e) {"
          "  if (e.data !== 'attacked') return;"
          "  window.__ORVANE_IPC__.invoke('probe', {}).then(function () { document.title = "
          "'probed'; });"
          "});</script><iframe src=\"" +
              foreign_.origin() + "/attacker\"></iframe>",
          "text/html");
    });
    // Tries several hand-made messages on the native handler, then the parent's bridge, which a
    // cross-origin frame cannot read, so that attempt ends in the catch. Finally it messages the
    // parent.
    foreign_.http().Get("/attacker", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<!doctype html><script>"
          "var h = window.webkit && window.webkit.messageHandlers && "
          "window.webkit.messageHandlers.orvane;"
          "if (h) {"
          "  h.postMessage('{\"s\":\"\",\"id\":1,\"cmd\":\"attack\",\"args\":null}');"
          "  h.postMessage('{\"id\":2,\"cmd\":\"attack\",\"args\":null}');"
          "  "
          "h.postMessage('{\"s\":\"00000000000000000000000000000000\",\"id\":3,\"cmd\":\"attack\"}'"
          ");"
          "}"
          "try { parent.__ORVANE_IPC__.invoke('attack', {}); } catch (e) {}"
          "parent.postMessage('attacked', '*');"
          "</script>",
          "text/html");
    });
    const std::vector<std::string> commands = {"ok",    "bad",    "later", "args",
                                               "probe", "attack", "nobody"};
    foreign_.start();
    // The granted list includes nobody, which the handler declines, and leaves out secret, so the
    // two refusals come from different places.
    grant(commands, {"main"}, true, {server_.origin() + "/*"});
    // Returning true takes the command and owes it a reply. Returning false leaves it to the
    // shell, which answers "not found".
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
        // A failed string_arg carries its error into the reply: {url: 5} rejects with text naming
        // the command and the key, while {url: 'x'} resolves.
        c.responder().reply(url ? Status() : Status(std::unexpected(url.error())));
        return true;
      }
      if (c.name() == "later") {
        // Replies from another thread after the handler has returned; the command, and with it the
        // responder, moves into that thread.
        std::thread([c = std::move(c)]() mutable {
          c.responder().reject("late");
          c.responder().resolve();  // a second reply goes nowhere
        }).detach();
        return true;
      }
      return false;
    };
  }

  // Turns a promise expression into a title string, resolved:<JSON> or <typeof reason>:<reason>.
  // For example, rejecting with 'it failed' gives string:it failed.
  std::string invoke_outcome(const std::string& call) {
    return call +
           ".then(function (v) { return 'resolved:' + JSON.stringify(v); }, "
           "function (e) { return typeof e + ':' + e; })";
  }

  std::map<std::string, int> calls_;
  LoopbackServer foreign_;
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
  // Uses count rather than operator[], so the check itself adds no entry for secret.
  EXPECT_EQ(calls_.count("secret"), 0u);
  // nobody passed the grant and reached the handler once, which declined it.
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

TEST_F(ChannelTest, RemotePagesWithoutAGrantNeverReachTheHandler) {
  // Another origin (another port) in the granted window...
  Window main = open("main", WindowUrl::external(*Url::parse(foreign_.origin() + "/app")));
  // ...and a granted origin in a window that holds no grant.
  Window other = open("other", WindowUrl::external(*Url::parse(server_.origin() + "/app")));
  ASSERT_TRUE(wait_title("main", "app"));
  ASSERT_TRUE(wait_title("other", "app"));
  report(main, invoke_outcome("window.__ORVANE_IPC__.invoke('ok', {})"));
  ASSERT_TRUE(wait([&] { return last_title("main").starts_with("string:command ok not allowed"); }))
      << last_title("main");
  report(other,
         "typeof window.__ORVANE_IPC__ + ',' + typeof (window.webkit && "
         "window.webkit.messageHandlers.orvane)");
  // In a window without a grant, neither the bridge nor the message handler is present.
  EXPECT_TRUE(wait_title("other", "undefined,undefined")) << last_title("other");
  EXPECT_EQ(calls_["ok"], 0);
}

TEST_F(ChannelTest, ACrossOriginFrameCannotPostCommands) {
  open("main", WindowUrl::external(*Url::parse(server_.origin() + "/framed")));
  // Waiting for probed first ensures that the frame's tries have run before the attack count is
  // checked.
  ASSERT_TRUE(wait_title("main", "probed")) << last_title("main");
  EXPECT_EQ(calls_["probe"], 1);
  EXPECT_EQ(calls_["attack"], 0);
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
  // Refused: the capability asks for allow-nothing, which this fixture never registers.
  EXPECT_FALSE(app().add_capability(unknown).has_value());

  Capability added{"late",        "", {"main", "late-window"}, false, {server_.origin() + "/*"},
                   {"allow-late"}};
  ASSERT_TRUE(app().add_capability(added).has_value());
  // main loaded its page before the capability was added, yet late now resolves there without a
  // reload.
  report(main, invoke_outcome("window.__ORVANE_IPC__.invoke('late', {})"));
  EXPECT_TRUE(wait_title("main", "resolved:null")) << last_title("main");

  // A window that held no grant gets the bridge with its next page.
  ASSERT_TRUE(late.webview().navigate(*Url::parse(server_.origin() + "/app?t=again")).has_value());
  ASSERT_TRUE(wait_title("late-window", "app-again"));
  report(late, invoke_outcome("window.__ORVANE_IPC__.invoke('late', {})"));
  EXPECT_TRUE(wait_title("late-window", "resolved:null")) << last_title("late-window");
  // One call from each window; the refused attempt before the capability never reached the
  // handler.
  EXPECT_EQ(calls_["late"], 2);
}

}  // namespace
}  // namespace orvane::shell::test
