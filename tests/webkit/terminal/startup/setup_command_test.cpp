// The setup command, sent by the real setup page in window "setup" through the real channel,
// against loopback servers.

#include <algorithm>
#include <filesystem>

#include "base/percent_encode.h"
#include "common/server_address.h"
#include "common/server_file.h"
#include "page_command_fixture.h"
#include "registration/registration.h"
#include "shell/command.h"
#include "terminal/startup/show_setup_error.h"

namespace orvane::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string kRecord = R"({"name":"Till 1","serverUrl":"","token":"t1"})";

TEST(SetupErrorScript, EscapesBackslashFirstThenApostropheLineFeedAndCarriageReturn) {
  const struct {
    std::string text, script;
  } rows[] = {
      {"", "showError('')"},
      {"plain <b>&amp;</b> \"quoted\"", "showError('plain <b>&amp;</b> \"quoted\"')"},
      {"a\\b", "showError('a\\\\b')"},
      {"it's", "showError('it\\'s')"},
      {"one\ntwo\r\nthree", "showError('one\\ntwo\\r\\nthree')"},
      // An escape added for the apostrophe is not doubled by the backslash rule.
      {"\\'", "showError('\\\\\\'')"},
      {"\t\xE2\x80\xA8\xC3\xBC", "showError('\t\xE2\x80\xA8\xC3\xBC')"},
  };
  for (const auto& row : rows) EXPECT_EQ(setup_error_script(row.text), row.script) << row.text;
}

class SetupCommand : public PageCommandTest {
 protected:
  bool program_grants() const override { return true; }

  // The real setup page in window "setup"; its title changes carry the test's reports.
  shell::Window open_setup() {
    auto built = shell::WindowBuilder(handle(), "setup", shell::WindowUrl::app("setup.html"))
                     .on_document_title([this](const shell::WebView&, const std::string& title) {
                       title_ = title;
                     })
                     .build();
    EXPECT_TRUE(built.has_value());
    EXPECT_TRUE(wait([&] { return title_ == "Orvane \u2014 Server Setup"; }));
    return *built;
  }

  // The value of `expression` in the setup page, carried by its title (encoded: titles
  // lose white space).
  json page_value(const std::string& expression) {
    const std::string tag = std::to_string(++reports_) + " ";
    auto setup = handle().window("setup");
    if (!setup) return nullptr;
    (void)setup->webview().eval("document.title = " + json(tag).dump() +
                                " + encodeURIComponent(JSON.stringify(" + expression + "));");
    json value;
    wait(
        [&] {
          if (!title_.starts_with(tag)) return false;
          value = json::parse(percent_decode(title_.substr(tag.size())), nullptr, false);
          return true;
        },
        10s);
    return value;
  }
  std::string error_line() {
    const json line = page_value("document.getElementById('err').textContent");
    return line.is_string() ? line.get<std::string>() : "<" + line.dump() + ">";
  }
  // Waits until the page's error line shows `text`.
  bool shows_error(const std::string& text) {
    return wait([&] { return error_line() == text; }, 15s);
  }

  // Sends the command as the page's own script does, and keeps its reply in the page.
  void submit(const std::string& args) {
    ASSERT_TRUE(
        handle()
            .window("setup")
            ->webview()
            .eval("window.__reply = null; window.__ORVANE_IPC__.invoke('submit_server_url', " +
                  args +
                  ").then(function () { window.__reply = {ok: true}; },"
                  " function (e) { window.__reply = {ok: false, error: e}; });")
            .has_value());
  }
  void submit_url(const std::string& url) { submit("{url: " + json(url).dump() + "}"); }
  json reply() {
    json seen;
    wait(
        [&] {
          seen = page_value("window.__reply");
          return seen.is_object();
        },
        15s);
    return seen;
  }
  // The setup window has gone and window "main" stands.
  bool opened() {
    return wait([&] { return !handle().window("setup") && handle().window("main"); });
  }
  std::vector<std::string> lines_with(const std::string& prefix) const {
    return starting_with(log(), prefix);
  }

  std::string title_;
  int reports_ = 0;
};

TEST_F(SetupCommand, AHealthyAddressWithSpacesAroundIsSavedOpenedAndTheSetupCloses) {
  open_setup();
  const std::string address = server_url().href();
  submit_url("  127.0.0.1:" + std::to_string(server_.port()) + "  ");
  ASSERT_TRUE(opened());
  EXPECT_EQ(state_->current_server_url(), std::optional<Url>(server_url()));
  EXPECT_EQ(read_text(*server_file_path()), address);
  // The command writes its last line after the setup window has gone.
  const std::string done = "submit_server_url: main window opened, setup closed, OK";
  ASSERT_TRUE(wait([&] { return !lines_with(done).empty(); }));
  const auto messages = log();
  const auto persisted =
      std::find(messages.begin(), messages.end(), "submit_server_url: persisted url=" + address);
  ASSERT_NE(persisted, messages.end());
  EXPECT_NE(std::find(persisted, messages.end(), done), messages.end());
  EXPECT_TRUE(lines_with("registration cleared").empty());
}

TEST_F(SetupCommand, AnAddressThatIsNoURLIsShownAsTypedAndChangesNothing) {
  open_setup();
  for (const std::string raw : {"", "  a b  ", "a b\\c'd"}) {
    SCOPED_TRACE(raw);
    const std::string shown = "'" + raw + "' is not a valid URL.";
    submit_url(raw);
    EXPECT_EQ(reply(), (json{{"ok", false}, {"error", "invalid url"}}));
    EXPECT_TRUE(shows_error(shown)) << error_line();
    EXPECT_EQ(page_value("document.getElementById('connectBtn').disabled"), false);
    EXPECT_EQ(lines_with("submit_server_url: ").back(), "submit_server_url: invalid url: " + shown);
  }
  EXPECT_FALSE(fs::exists(*server_file_path()));
  EXPECT_FALSE(handle().window("main"));
  EXPECT_EQ(state_->current_server_url(), std::nullopt);
}

// The health error's text reaches the page unchanged, line feeds and all; a password in the
// address stays off the page and out of the log.
TEST_F(SetupCommand, AnUnhealthyServerIsExplainedOnThePageInThreeLines) {
  server_.route("/api/health", Reply::text(503, ""));
  open_setup();
  const std::string port = std::to_string(server_.port());
  const std::string shown_address = "http://127.0.0.1:" + port + "/";
  for (const std::string& raw : {shown_address, "http://till:secret@127.0.0.1:" + port}) {
    SCOPED_TRACE(raw);
    submit_url(raw);
    EXPECT_EQ(reply(), (json{{"ok", false}, {"error", "server unreachable"}}));
    EXPECT_TRUE(shows_error("Couldn't reach " + shown_address +
                            "\nserver returned HTTP 503\nCheck the server is running."))
        << error_line();
    EXPECT_EQ(
        lines_with("submit_server_url: ").back(),
        "submit_server_url: health check failed: " + shown_address + " (server returned HTTP 503)");
  }
  EXPECT_EQ(log_bytes().find("secret"), std::string::npos);
  EXPECT_FALSE(fs::exists(*server_file_path()));
  EXPECT_FALSE(handle().window("main"));
}

TEST_F(SetupCommand, AServerThatNeverAnswersIsUnreachable) {
  server_.route("/api/health", Reply{.never_answer = true});
  open_setup();
  submit_url(server_url().href());
  EXPECT_EQ(reply(), (json{{"ok", false}, {"error", "server unreachable"}}));
  const std::string line = error_line();
  const std::string head = "Couldn't reach " + server_url().href() + "\nnetwork error: ";
  EXPECT_TRUE(line.starts_with(head)) << line;
  EXPECT_TRUE(line.ends_with("\nCheck the server is running.")) << line;
  EXPECT_GT(line.size(), head.size() + std::string("\nCheck the server is running.").size());
}

TEST_F(SetupCommand, AnUnreadableAddressIsTheShellsArgumentErrorAndNothingElse) {
  open_setup();
  const struct {
    std::string script;  // the arguments as the page writes them
    std::string payload;
  } rows[] = {{"{}", "{}"},
              {"{url: 5}", R"({"url":5})"},
              {"{url: null}", R"({"url":null})"},
              {"'x'", R"("x")"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    submit(row.script);
    const auto expected =
        shell::read_string_arg(json::parse(row.payload), "submit_server_url", "url");
    ASSERT_FALSE(expected.has_value());
    EXPECT_EQ(reply(), (json{{"ok", false}, {"error", expected.error().message}}));
  }
  EXPECT_EQ(error_line(), "");
  EXPECT_TRUE(log().empty()) << log_bytes();
}

TEST_F(SetupCommand, ANewOriginClearsThePairingOfTheOldOne) {
  const std::string old_origin = "http://127.0.0.1:" + std::to_string(unused_loopback_port());
  ASSERT_TRUE(save_server_url(old_origin + "/").has_value());
  ASSERT_TRUE(save_registration(old_origin, kRecord).has_value());
  open_setup();
  submit_url(server_url().href());
  ASSERT_TRUE(opened());
  const auto messages = log();
  const auto cleared =
      std::find(messages.begin(), messages.end(), "registration cleared (the server URL changed)");
  ASSERT_NE(cleared, messages.end());
  EXPECT_NE(
      std::find(cleared, messages.end(), "submit_server_url: persisted url=" + server_url().href()),
      messages.end());
  EXPECT_FALSE(fs::exists(*registration_path()));
  EXPECT_EQ(read_text(*server_file_path()), server_url().href());
}

TEST_F(SetupCommand, ANewPathOnTheSameOriginKeepsThePairing) {
  ASSERT_TRUE(save_server_url(server_.url("/old/")).has_value());
  ASSERT_TRUE(save_registration(origin_text(server_url()), kRecord).has_value());
  open_setup();
  submit_url(server_.url("/new/"));
  ASSERT_TRUE(opened());
  EXPECT_TRUE(lines_with("registration cleared").empty());
  EXPECT_EQ(load_registration(origin_text(server_url())), std::optional<std::string>(kRecord));
  EXPECT_EQ(read_text(*server_file_path()), server_.url("/new/"));
  // The main window opened paired.
  EXPECT_TRUE(host_.wait_for_run(1));
}

TEST_F(SetupCommand, AServerFileThatCannotBeWrittenStillOpensTheMainWindow) {
  // A folder in the way of server.txt, for root and other users alike.
  fs::create_directories(*server_file_path());
  open_setup();
  submit_url(server_url().href());
  ASSERT_TRUE(opened());
  EXPECT_EQ(lines_with("submit_server_url: persisted url=").size(), 1u);
  EXPECT_TRUE(fs::is_directory(*server_file_path()));
  EXPECT_EQ(load_saved_server_url(), std::nullopt);
  EXPECT_EQ(state_->current_server_url(), std::optional<Url>(server_url()));
}

// Two submissions in flight run one after the other; the later one finds the main window
// open and leaves the saved address, the pairing and the current server as the first left
// them.
TEST_F(SetupCommand, TwoSubmissionsInFlightNeverInterleave) {
  TestHttpServer other;
  other.route("/api/health", Reply{.status = 204, .delay_before_head = 300ms});
  server_.route("/api/health", Reply{.status = 204, .delay_before_head = 300ms});
  ASSERT_TRUE(save_server_url(server_.url("/")).has_value());
  ASSERT_TRUE(save_registration(origin_text(server_url()), kRecord).has_value());
  open_setup();
  submit("{url: " + json(other.url("/")).dump() +
         "}).then(function () {}); window.__ORVANE_IPC__.invoke("
         "'submit_server_url', {url: " +
         json(server_.url("/same-origin")).dump() + "}");
  ASSERT_TRUE(opened());
  const std::string refused =
      "submit_server_url: open_main_window_and_workers failed: a window labelled \"main\" already "
      "exists";
  ASSERT_TRUE(wait([&] { return !lines_with(refused).empty(); }, 15s)) << log_bytes();

  const Url current = *state_->current_server_url();
  EXPECT_EQ(lines_with("submit_server_url: persisted url=").size(), 1u) << log_bytes();
  EXPECT_EQ(lines_with("submit_server_url: main window opened, setup closed, OK").size(), 1u);
  EXPECT_EQ(load_saved_server_url(), std::optional<Url>(current));
  // The pairing belongs to the first server; it went only when the other server won.
  const bool first_won = same_origin(current, server_url());
  EXPECT_EQ(load_registration(origin_text(server_url())).has_value(), first_won);
  EXPECT_EQ(lines_with("registration cleared").size(), first_won ? 0u : 1u);
}

}  // namespace
}  // namespace orvane::test
