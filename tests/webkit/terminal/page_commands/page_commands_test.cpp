// The page commands of the server's pages and their page guard, called by pages through the
// real command channel of real web views.

#include <stdlib.h>

#include <algorithm>

#include "common/server_address.h"
#include "host/print_host.h"
#include "page_command_fixture.h"
#include "registration/registration.h"
#include "shell/command.h"
#include "terminal/main_window/main_window.h"

namespace orvane::test {
namespace {

using nlohmann::json;

const std::string kRecord = R"({"name":"Till 7","serverUrl":"","token":"t7"})";
// The same record as the SPA may write it: other key order, spacing and a member that
// normalising drops.
const std::string kSameRecordOtherwise =
    R"( { "token" : "t7", "extra": 1, "serverUrl":"", "name": "Till 7" } )";

json ok() { return {{"ok", true}}; }
json error(const std::string& text) { return {{"ok", false}, {"error", text}}; }

// The shell's own argument error for the record given as an object.
std::string object_argument_error() {
  return shell::read_optional_string_arg(json{{"registration", json::object()}},
                                         "terminal_registration_set", "registration")
      .error()
      .message;
}

// The new messages of debug.log since `before`.
std::vector<std::string> since(const std::vector<std::string>& before,
                               const std::vector<std::string>& now) {
  return {now.begin() + static_cast<std::ptrdiff_t>(std::min(before.size(), now.size())),
          now.end()};
}

class PageCommands : public PageCommandTest {
 protected:
  // Opens window "main" on the server and waits for the server's page.
  shell::WebView open_main() {
    EXPECT_TRUE(open_main_window_and_workers(handle(), server_url()).has_value());
    const auto view = handle().window("main")->webview();
    EXPECT_TRUE(wait([&] {
      const auto now = view.url();
      return now && same_origin(*now, server_url());
    }));
    EXPECT_TRUE(wait_ready(view));
    // The update task's first check writes its line at once; later lines are the commands'.
    EXPECT_TRUE(wait([&] { return !starting_with(log(), "terminal update ").empty(); }));
    return view;
  }
  std::string registration_file() const { return read_text(*registration_path()); }
  // Replaces the main window by a window "main" without the main window's hooks, on
  // about:blank; the current server stays.
  shell::WebView unguarded_main() {
    auto window = handle().window("main");
    if (!window) return open_window("main", "about:blank").webview();
    // The program ends with its last window: another one holds it open meanwhile.
    auto holder = open_window("holder", "about:blank");
    EXPECT_TRUE(window->close().has_value());
    EXPECT_TRUE(wait([&] { return !handle().window("main"); }));
    const auto view = open_window("main", "about:blank").webview();
    EXPECT_TRUE(holder.close().has_value());
    return view;
  }
};

TEST_F(PageCommands, OnlyTheThreeNamesExactlyAreTakenAndTheShellAnswersTheRest) {
  const auto view = open_main();
  for (const std::string name :
       {"Terminal_exit", "terminal_exit ", " terminal_exit", "TERMINAL_REGISTRATION_SET",
        "terminal_registration_se", "terminal_registration_set\t", "Submit_server_url",
        "submit_server_url "}) {
    EXPECT_EQ(call(view, name), error("command " + name + " not found")) << name;
  }
  EXPECT_EQ(log().size(), 1u) << log_bytes();
  EXPECT_TRUE(exit_requests_.empty());
}

// Which page the guard lets through: probed with a record text that is no JSON, which an
// allowed page gets refused as such and a refused page as a page.
TEST_F(PageCommands, TheGuardAllowsOnlyTheServersOriginInWindowMain) {
  const auto main = open_main();
  const std::string server = origin_text(server_url());
  const auto probe = [&](const shell::WebView& view) {
    return call(view, "terminal_registration_set", "{registration: 'pairing=1'}");
  };
  const std::string refused = "terminal_registration_set refused for a page of ";
  // A shop of its own on another port of the same host.
  TestHttpServer other;
  other.route("/", Reply{.status = 200,
                         .headers = {{"Content-Type", "text/html"}},
                         .body = "<!doctype html><title>Other</title><p>other</p>"});

  struct Row {
    std::string label;  // "main": the main window itself
    std::string page;
    json reply;
    std::vector<std::string> logged;
    std::string location{};  // what the page's own script sees as its address, when not the page
    // Whether the main window's own navigation guard lets it go there. A page it keeps out
    // is shown in a window "main" built without that guard, so that the page guard still
    // answers for a page that got there anyway.
    bool reachable = true;
  };
  const std::vector<Row> rows = {
      {"main", server + "/sale?x=1#top", error("registration is not JSON"), {}},
      {"main", "about:blank", error("not allowed from this page"), {refused + "null"}},
      // The page's default port is no part of its origin's text.
      // No server listens there: the web view shows its error page for that address.
      {"main",
       "http://127.0.0.1/",
       error("not allowed from this page"),
       {refused + "http://127.0.0.1"},
       "about:blank",
       false},
      {"main",
       other.url("/"),
       error("not allowed from this page"),
       {refused + origin_text(*Url::parse(other.url("/")))},
       {},
       false},
      {"Main", server + "/", error("not allowed from this page"), {refused + server}},
      {"customer-display", server + "/", error("not allowed from this page"), {refused + server}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label + " " + row.page);
    const auto before = log();
    shell::WebView view = main;
    if (row.label == "main") {
      if (!row.reachable) view = unguarded_main();
      show(view, row.page, row.location);
    } else {
      view = open_window(row.label, row.page).webview();
    }
    EXPECT_EQ(probe(view), row.reply);
    EXPECT_EQ(since(before, log()), row.logged);
  }

  // terminal_exit shares the guard and names itself in the refusal.
  const auto before = log();
  EXPECT_EQ(call(handle().window("Main")->webview(), "terminal_exit"),
            error("not allowed from this page"));
  EXPECT_EQ(since(before, log()),
            std::vector<std::string>{"terminal_exit refused for a page of " + server});
  EXPECT_TRUE(exit_requests_.empty());
}

TEST_F(PageCommands, BeforeAnyMainWindowBothCommandsAnswerNoServerAndLogNothing) {
  const auto view = open_window("main", server_.url("/")).webview();
  EXPECT_EQ(state_->current_server_url(), std::nullopt);
  EXPECT_EQ(call(view, "terminal_exit"), error("no server"));
  EXPECT_EQ(call(view, "terminal_registration_set", "{registration: null}"), error("no server"));
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(exit_requests_.empty());
}

TEST_F(PageCommands, TerminalExitEndsTheProgramWithZeroAndStopsThePrintHost) {
  ASSERT_TRUE(save_registration(origin_text(server_url()), kRecord).has_value());
  const auto view = open_main();
  ASSERT_TRUE(host_.wait_for_run(1));
  const pid_t host = host_.pid_of(1);

  (void)view.eval("window.__ORVANE_IPC__.invoke('terminal_exit', {})");
  EXPECT_EQ(app_->run_until_exit(), 0);
  EXPECT_TRUE(process_gone(host));
  const auto messages = log();
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "terminal_exit: the user exited from the Home screen"),
            messages.end());
}

// No record, a missing key and a payload that is no object all unpair.
TEST_F(PageCommands, NullAMissingKeyAndAPayloadThatIsNoObjectUnpair) {
  ASSERT_TRUE(save_registration(origin_text(server_url()), kRecord).has_value());
  const auto view = open_main();
  ASSERT_TRUE(host_.wait_for_run(1));
  for (const std::string args : {"{registration: null}", "{}", "5", "'text'", "[1, 2]", "null"}) {
    SCOPED_TRACE(args);
    ASSERT_TRUE(save_registration(origin_text(server_url()), kRecord).has_value());
    const auto before = log();
    EXPECT_EQ(call(view, "terminal_registration_set", args), ok());
    EXPECT_FALSE(std::filesystem::exists(*registration_path()));
    const auto lines = since(before, log());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "registration cleared (the SPA unpaired)"),
              lines.end());
  }
  EXPECT_FALSE(host_.print_host().running());
  EXPECT_TRUE(process_gone(host_.pid_of(1)));
}

TEST_F(PageCommands, ARecordGivenAsAnObjectIsTheShellsArgumentErrorEvenFromARefusedPage) {
  ASSERT_TRUE(save_registration(origin_text(server_url()), kRecord).has_value());
  const auto main = open_main();
  const auto other = open_window("customer-display", server_.url("/")).webview();
  const std::string stored = registration_file();
  const std::string log_before = log_bytes();
  for (const auto& view : {main, other}) {
    EXPECT_EQ(call(view, "terminal_registration_set", "{registration: {token: 'x'}}"),
              error(object_argument_error()));
  }
  EXPECT_EQ(log_bytes(), log_before);
  EXPECT_EQ(registration_file(), stored);
}

TEST_F(PageCommands, ARecordThatIsNoJsonIsRefusedAsSuchOnlyFromAnAllowedPage) {
  const auto main = open_main();
  const auto other = open_window("Main", server_.url("/")).webview();
  EXPECT_EQ(call(main, "terminal_registration_set", "{registration: 'pairing=1'}"),
            error("registration is not JSON"));
  EXPECT_EQ(call(main, "terminal_registration_set", "{registration: '{\"token\": \" \"}'}"),
            error("registration has no token"));
  EXPECT_EQ(call(other, "terminal_registration_set", "{registration: 'pairing=1'}"),
            error("not allowed from this page"));
  EXPECT_FALSE(std::filesystem::exists(*registration_path()));
}

TEST_F(PageCommands, AnEqualRecordWhileThePrintHostRunsChangesNothing) {
  ASSERT_TRUE(save_registration(origin_text(server_url()), kRecord).has_value());
  const auto view = open_main();
  ASSERT_TRUE(host_.wait_for_run(1));
  ASSERT_TRUE(wait([this] { return host_.print_host().running(); }));
  const std::string stored = registration_file();
  const std::string log_before = log_bytes();

  EXPECT_EQ(call(view, "terminal_registration_set",
                 "{registration: " + json(kSameRecordOtherwise).dump() + "}"),
            ok());
  EXPECT_EQ(registration_file(), stored);
  EXPECT_EQ(log_bytes(), log_before);
  EXPECT_EQ(host_.runs(), 1);
  EXPECT_TRUE(host_.print_host().running());
}

TEST_F(PageCommands, TheSameRecordAfterThePrintHostGaveUpIsStoredAgainAndStartsIt) {
  host_.plan({"2", "hang"});  // the first run refuses the handshake, and is not restarted
  ASSERT_TRUE(save_registration(origin_text(server_url()), kRecord).has_value());
  const auto view = open_main();
  ASSERT_TRUE(wait(
      [&] {
        const auto lines = log();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
          return l.starts_with("host: print host not restarted: ");
        });
      },
      60s));
  ASSERT_FALSE(host_.print_host().running());

  const auto before = log();
  EXPECT_EQ(call(view, "terminal_registration_set",
                 "{registration: " + json(kSameRecordOtherwise).dump() + "}"),
            ok());
  const auto lines = since(before, log());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "registration stored by the SPA"), lines.end());
  ASSERT_TRUE(host_.wait_for_run(2));
  EXPECT_EQ(read_text(host_.run_file(2, "stdin")),
            R"({"parentPid":)" + std::to_string(::getpid()) + R"(,"registration":)" + kRecord +
                R"(,"serverUrl":")" + origin_text(server_url()) + R"(","shellVersion":"0.8.2"})" +
                "\n");
  EXPECT_EQ(load_registration(origin_text(server_url())), std::optional<std::string>(kRecord));
}

TEST_F(PageCommands, ANewRecordIsStoredAndThePrintHostStartedWithIt) {
  const auto view = open_main();
  const std::string record = R"({"name":"Till 8","serverUrl":"http://s/","token":"t8"})";
  EXPECT_EQ(call(view, "terminal_registration_set", "{registration: " + json(record).dump() + "}"),
            ok());
  EXPECT_EQ(load_registration(origin_text(server_url())), std::optional<std::string>(record));
  ASSERT_TRUE(host_.wait_for_run(1));
  EXPECT_NE(read_text(host_.run_file(1, "stdin")).find(R"("registration":)" + record),
            std::string::npos);
}

TEST_F(PageCommands, AStoreThatFailsAnswersItsTextAndChangesNothingElse) {
  ASSERT_TRUE(save_registration(origin_text(server_url()), kRecord).has_value());
  const auto view = open_main();
  ASSERT_TRUE(host_.wait_for_run(1));
  const std::string stored = registration_file();
  const std::string log_before = log_bytes();

  // Relative folders name no per-user folder at all.
  const std::string home = ::getenv("HOME"), config = ::getenv("XDG_CONFIG_HOME");
  ::setenv("HOME", "relative-home", 1);
  ::setenv("XDG_CONFIG_HOME", "relative-config", 1);
  const json reply = call(view, "terminal_registration_set",
                          "{registration: " + json(R"({"token":"new"})").dump() + "}");
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

  EXPECT_EQ(reply, error("no config dir"));
  EXPECT_EQ(registration_file(), stored);
  EXPECT_EQ(log_bytes(), log_before);
  EXPECT_TRUE(host_.print_host().running());
  EXPECT_EQ(host_.runs(), 1);
}

// The shell's grants come first: a page they do not cover never reaches the program.
class GrantedPageCommands : public PageCommands {
 protected:
  bool program_grants() const override { return true; }
};

TEST_F(GrantedPageCommands, TheServersPageMayPairAndAnotherPageIsRefusedByTheShell) {
  const auto view = open_main();
  EXPECT_EQ(call(view, "terminal_registration_set", "{registration: 'pairing=1'}"),
            error("registration is not JSON"));
  EXPECT_EQ(call(view, "submit_server_url", "{url: 'x'}"),
            error("command submit_server_url not allowed on window \"main\" for a page of " +
                  origin_text(server_url())));
  show(view, "about:blank");
  const json refused = call(view, "terminal_exit");
  // The shell may not even offer its bridge there; either way the program never hears of it.
  const bool no_bridge = refused == json{{"bridge", false}};
  EXPECT_TRUE(no_bridge ||
              refused ==
                  error("command terminal_exit not allowed on window \"main\" for a page of null"))
      << refused;
  EXPECT_EQ(log().size(), 1u) << log_bytes();
  EXPECT_TRUE(exit_requests_.empty());
}

}  // namespace
}  // namespace orvane::test
