// The setup page on real WebKit: its states, showError and the Enter key, with a test
// handler standing in for the shell's submit_server_url.

#include <nlohmann/json.hpp>

#include "base/percent_encode.h"
#include "config/app_permissions.h"
#include "config/page_table.h"
#include "fixture.h"
#include "terminal/page_commands/dispatch.h"

namespace orvane::shell::test {
namespace {

using nlohmann::json;

const std::string kChecking = "Checking\xE2\x80\xA6";

// The page's state: input value, error line, button disabled.
constexpr const char* kState =
    "[document.getElementById('url').value, document.getElementById('err').textContent,"
    " document.getElementById('connectBtn').disabled]";

class SetupPageTest : public ShellTest {
 protected:
  void prepare() override {
    // The real page under the program's own grants.
    auto acl = orvane::build_access_control(orvane::program_page_command_names());
    ASSERT_TRUE(acl) << acl.error().message;
    acl_ = *acl;
    EmbeddedPages real = orvane::make_embedded_pages();
    for (const char* key : {"/setup.html", "/index.html"}) {
      auto page = real.find_page(key);
      ASSERT_TRUE(page);
      pages_.add(key, std::string(page->begin(), page->end()));
    }
    handler_ = [this](Command command) {
      if (command.name() != "submit_server_url") return false;
      auto url = command.string_arg("url");
      std::lock_guard lock(mutex_);
      urls_.push_back(url ? *url : "<unreadable: " + url.error().message + ">");
      responders_.push_back(std::move(command.responder()));
      return true;
    };
  }

  void TearDown() override {
    {
      std::lock_guard lock(mutex_);
      for (auto& r : responders_) r.reject("test over");
      responders_.clear();
    }
    ShellTest::TearDown();
  }

  Window open_setup() {
    Window w = open("setup", WindowUrl::app("setup.html"));
    EXPECT_TRUE(wait_title("setup", "Orvane \xE2\x80\x94 Server Setup")) << last_title("setup");
    return w;
  }

  // Polls `expression` in the page (awaited when it is a promise) until its JSON value equals
  // `expected`. Each poll sets the title to its number and the value, URI-encoded because
  // page titles lose white space.
  bool page_shows(const Window& w, const std::string& expression, const json& expected) {
    int asked = 0;
    auto ask = [&] {
      ++asked;
      report(w, "Promise.resolve(" + expression + ").then(function (v) { return '" +
                    std::to_string(asked) + " ' + encodeURIComponent(JSON.stringify(v)); })");
    };
    ask();
    return wait([&] {
      const std::string title = last_title("setup");
      const auto space = title.find(' ');
      if (space == std::string::npos || title.substr(0, space) != std::to_string(asked)) {
        return false;
      }
      json value = json::parse(orvane::percent_decode(title.substr(space + 1)), nullptr, false);
      seen_ = value.is_discarded() ? title : value.dump();
      if (!value.is_discarded() && value == expected) return true;
      ask();
      return false;
    });
  }

  bool state_is(const Window& w, const std::string& value, const std::string& line, bool disabled) {
    return page_shows(w, kState, json::array({value, line, disabled}));
  }

  void eval(const Window& w, const std::string& script) {
    ASSERT_TRUE(w.webview().eval(script).has_value()) << script;
  }
  void type(const Window& w, const std::string& text) {
    eval(w, "document.getElementById('url').value = " + json(text).dump());
  }
  void click(const Window& w) { eval(w, "document.getElementById('connectBtn').click()"); }
  void key(const Window& w, const std::string& name) {
    eval(w, "document.getElementById('url').dispatchEvent(new KeyboardEvent('keydown', {key: " +
                json(name).dump() + ", bubbles: true}))");
  }
  // The shell's way of showing a refusal: the message as a quoted script text.
  void show_error(const Window& w, const std::string& message) {
    eval(w, "showError(" + json(message).dump() + ")");
  }

  size_t calls() {
    std::lock_guard lock(mutex_);
    return urls_.size();
  }
  bool wait_calls(size_t n) {
    return wait([&] { return calls() >= n; });
  }
  std::string url(size_t i) {
    std::lock_guard lock(mutex_);
    return urls_.at(i);
  }
  Responder take_responder(size_t i) {
    std::lock_guard lock(mutex_);
    return std::move(responders_.at(i));
  }

  std::string seen_;  // what the last poll saw, for failure messages
  std::mutex mutex_;
  std::vector<std::string> urls_;
  std::vector<Responder> responders_;
};

TEST_F(SetupPageTest, AtLoadTheFormIsIdle) {
  Window w = open_setup();
  EXPECT_TRUE(state_is(w, "http://", "", false)) << seen_;
  EXPECT_TRUE(page_shows(w,
                         "[document.getElementById('url').placeholder,"
                         " document.getElementById('url').type,"
                         " document.getElementById('err').offsetHeight > 0,"
                         " typeof submit, typeof showError, document.forms.length,"
                         " document.querySelector('h2').textContent]",
                         json::array({"http://192.168.1.10:5199", "text", true, "function",
                                      "function", 0, "Connect to Orvane Server"})))
      << seen_;
  EXPECT_EQ(calls(), 0u);
}

TEST_F(SetupPageTest, TheUntouchedAddressIsSentAndTheCheckShows) {
  Window w = open_setup();
  click(w);
  ASSERT_TRUE(wait_calls(1));
  EXPECT_EQ(url(0), "http://");
  EXPECT_TRUE(state_is(w, "http://", kChecking, true)) << seen_;
  EXPECT_TRUE(page_shows(w,
                         "[getComputedStyle(document.getElementById('connectBtn')).opacity,"
                         " getComputedStyle(document.getElementById('connectBtn')).cursor]",
                         json::array({"0.6", "progress"})))
      << seen_;
}

TEST_F(SetupPageTest, TheAddressIsTrimmedAtBothEndsOnly) {
  Window w = open_setup();
  type(w, " \t http://192.168.1.10 :5199/a\tb \xC2\xA0");
  click(w);
  ASSERT_TRUE(wait_calls(1));
  EXPECT_EQ(url(0), "http://192.168.1.10 :5199/a\tb");
}

TEST_F(SetupPageTest, ABlankAddressDoesNothing) {
  Window w = open_setup();
  for (const char* blank : {"", "   ", " \t \xC2\xA0 "}) {
    type(w, blank);
    click(w);
    key(w, "Enter");
  }
  EXPECT_TRUE(state_is(w, " \t \xC2\xA0 ", "", false)) << seen_;
  // A later submission reaches the handler alone: the blank ones sent nothing before it.
  type(w, "http://x");
  click(w);
  ASSERT_TRUE(wait_calls(1));
  EXPECT_EQ(url(0), "http://x");
  EXPECT_TRUE(state_is(w, "http://x", kChecking, true)) << seen_;
  EXPECT_EQ(calls(), 1u);
}

TEST_F(SetupPageTest, EnterSubmitsAndOtherKeysDoNot) {
  Window w = open_setup();
  type(w, "http://a");
  for (const char* other : {"a", "Tab", "Escape", "enter"}) key(w, other);
  EXPECT_TRUE(state_is(w, "http://a", "", false)) << seen_;
  EXPECT_EQ(calls(), 0u);
  key(w, "Enter");
  ASSERT_TRUE(wait_calls(1));
  EXPECT_EQ(url(0), "http://a");
  EXPECT_TRUE(state_is(w, "http://a", kChecking, true)) << seen_;
  EXPECT_EQ(calls(), 1u);
}

TEST_F(SetupPageTest, EnterDuringACheckSendsAgain) {
  Window w = open_setup();
  type(w, "http://a");
  key(w, "Enter");
  ASSERT_TRUE(wait_calls(1));
  key(w, "Enter");
  ASSERT_TRUE(wait_calls(2));
  EXPECT_EQ(url(1), "http://a");
}

TEST_F(SetupPageTest, ARejectionWithoutAMessageStallsWithTheButtonEnabled) {
  Window w = open_setup();
  type(w, "http://a");
  click(w);
  ASSERT_TRUE(wait_calls(1));
  take_responder(0).reject("could not open the main window");
  // The rejection's own text is never shown.
  EXPECT_TRUE(state_is(w, "http://a", kChecking, false)) << seen_;
  click(w);
  ASSERT_TRUE(wait_calls(2));
  EXPECT_TRUE(state_is(w, "http://a", kChecking, true)) << seen_;
}

TEST_F(SetupPageTest, AnAcceptedAddressKeepsTheCheckShowing) {
  Window w = open_setup();
  type(w, "http://a");
  click(w);
  ASSERT_TRUE(wait_calls(1));
  take_responder(0).resolve();
  // Scripts reach the page in order, so a poll after the reply sees its effect.
  EXPECT_TRUE(page_shows(w,
                         "new Promise(function (r) { setTimeout(function () { r(" +
                             std::string(kState) + "); }, 0); })",
                         json::array({"http://a", kChecking, true})))
      << seen_;
}

TEST_F(SetupPageTest, ShowErrorShowsTheMessageAsPlainTextWhicheverArrivesFirst) {
  struct Case {
    const char* name;
    std::string message;
    bool error_first;
  };
  const Case cases[] = {
      {"plain", "server unreachable: network error: connection refused", true},
      {"reply first", "server returned HTTP 503", false},
      {"quotes and escapes", "it's a \\ \"quoted\" text", true},
      {"line breaks", "first line\nsecond\r\nthird", false},
      {"markup", "<b>bold</b> & <img src=x onerror=\"document.title='pwned'\">", true},
      {"empty", "", false},
      {"unicode", "Adresse ung\xC3\xBCltig \xE2\x80\x94 \xE2\x80\xA8 end", true},
  };
  Window w = open_setup();
  size_t call = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    click(w);
    ASSERT_TRUE(wait_calls(call + 1));
    Responder responder = take_responder(call++);
    if (c.error_first) {
      show_error(w, c.message);
      responder.reject("invalid url");
    } else {
      responder.reject("server unreachable");
      show_error(w, c.message);
    }
    EXPECT_TRUE(page_shows(w,
                           "[document.getElementById('err').textContent,"
                           " document.getElementById('err').children.length,"
                           " document.getElementById('connectBtn').disabled]",
                           json::array({c.message, 0, false})))
        << seen_;
  }
}

TEST_F(SetupPageTest, ShowErrorOutsideACheckStillEnablesTheButton) {
  Window w = open_setup();
  show_error(w, "no check running");
  EXPECT_TRUE(state_is(w, "http://", "no check running", false)) << seen_;
  // From a refusal, a new submission checks again.
  click(w);
  ASSERT_TRUE(wait_calls(1));
  EXPECT_TRUE(state_is(w, "http://", kChecking, true)) << seen_;
}

TEST_F(SetupPageTest, ShowErrorDuringACheckEnablesTheButton) {
  Window w = open_setup();
  click(w);
  ASSERT_TRUE(wait_calls(1));
  show_error(w, "invalid url");
  EXPECT_TRUE(state_is(w, "http://", "invalid url", false)) << seen_;
}

}  // namespace
}  // namespace orvane::shell::test
