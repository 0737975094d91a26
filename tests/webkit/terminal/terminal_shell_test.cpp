// The terminal's windows and workers with the real window shell, under a private X server.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include "base/base64.h"
#include "common/server_address.h"
#include "common/server_file.h"
#include "config/app_context.h"
#include "config/page_table.h"
#include "display_environment.h"
#include "health/health_check.h"
#include "registration/registration.h"
#include "shell/app.h"
#include "shell/dialogs.h"
#include "shell/shortcut.h"
#include "shell/testing.h"
#include "support/private_home.h"
#include "support/test_http_server.h"
#include "terminal/main_window/connection_monitor.h"
#include "terminal/main_window/main_window.h"
#include "terminal/main_window/main_window_hooks.h"
#include "terminal/startup/bootstrap.h"
#include "terminal/startup/open_server.h"
#include "terminal/startup/startup_windows.h"
#include "terminal/terminal_state.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Reply;
using test::TestHttpServer;

// One X server for the whole test program; each case runs in a process of its own.
using Display = e2e::DisplayEnvironment;
const auto* const display_environment = testing::AddGlobalTestEnvironment(new Display);

// The connection monitor has no stop and the web processes end after the test, so both may
// still write into the test's folder after its teardown (debug.log, the cache). A helper
// removes the folder once this process and everything that shares the pipe has ended.
void remove_when_this_process_ends(const fs::path& dir) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const pid_t helper = ::fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    ::dup2(fds[0], 0);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::close_range(3, ~0U, 0);
    // Its own session, so that a signal to the test's process group spares it.
    ::setsid();
    ::execl("/bin/sh", "sh", "-c", "cat; rm -rf -- \"$0\"; sleep 2; rm -rf -- \"$0\"",
            dir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[0]);  // the write end stays open, close-on-exec, until this process ends
}

const std::string kPage = "<!doctype html><title>Shop</title><p>shop</p>";

// Stands in for the person at the terminal: records every message dialog and gives the
// planned answers in turn, then "Exit".
class AnsweringDialogs : public shell::DialogFacility {
 public:
  struct Shown {
    std::string title, text, first, second;
    bool operator==(const Shown&) const = default;
    friend void PrintTo(const Shown& d, std::ostream* os) {
      *os << '"' << d.title << "\" \"" << d.text << "\" [" << d.first << "|" << d.second << "]";
    }
  };

  explicit AnsweringDialogs(std::deque<shell::MessageAnswer> answers) : answers_(std::move(answers)) {}
  shell::MessageAnswer warning(std::string title, std::string text, std::string first,
                               std::string second) override {
    shown.push_back({std::move(title), std::move(text), std::move(first), std::move(second)});
    if (answers_.empty()) return shell::MessageAnswer::Other;
    const auto answer = answers_.front();
    answers_.pop_front();
    if (on_answer) on_answer();
    return answer;
  }
  std::optional<std::string> save_file(std::string) override { return std::nullopt; }
  void answer_save_dialog_for_tests(std::function<std::optional<std::string>(const std::string&)>) override {}

  std::vector<Shown> shown;
  std::function<void()> on_answer;  // before a planned answer is given

 private:
  std::deque<shell::MessageAnswer> answers_;
};

class TerminalShellTest : public testing::Test {
 protected:
  void SetUp() override {
    remove_when_this_process_ends(root_);
    server_.route("/", Reply{.status = 200, .headers = {{"Content-Type", "text/html"}}, .body = kPage});
    server_.route("/api/health", Reply::text(204, ""));

    shell::AppBuilder builder;
    if (dialogs_) {
      builder.facility(dialogs_);
    } else {
      builder.facility(shell::make_dialog_facility());
    }
    builder.facility(shell::make_global_shortcut_facility());
    builder.facility(state_);
    builder.ephemeral_web_data(true);
    auto context = build_app_context(make_embedded_pages());
    ASSERT_TRUE(context.has_value());
    auto app = builder.build(std::move(*context));
    ASSERT_TRUE(app.has_value()) << app.error().message;
    app_ = std::make_unique<shell::App>(std::move(*app));
    ASSERT_TRUE(app_->start([this](const shell::AppHandle&, const shell::RunEvent& event) {
                      if (event.kind == shell::RunEventKind::ExitRequested) exit_requests_.push_back(event.exit_code);
                    }).has_value());
  }

  shell::AppHandle handle() const { return app_->handle(); }
  // The shell ends the program once its last window is gone; a test that closes windows
  // keeps this one open meanwhile.
  void keep_running() {
    ASSERT_TRUE(shell::WindowBuilder(handle(), "keeper", shell::WindowUrl::app("index.html")).build());
  }
  Url server_url() const { return *Url::parse(server_.url("/")); }
  bool has_window(const char* label) const { return handle().window(label).has_value(); }
  bool wait(const std::function<bool()>& done, std::chrono::milliseconds deadline = 30s) {
    return shell::testing::pump_until(done, deadline);
  }
  std::string log() const {
    std::ifstream in(home_.data_dir() / "debug.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  test::PrivateHome home_;
  const fs::path root_ = home_.root();
  const std::shared_ptr<TerminalState> state_ = std::make_shared<TerminalState>();
  TestHttpServer server_;
  std::unique_ptr<shell::App> app_;
  std::shared_ptr<AnsweringDialogs> dialogs_;  // set before SetUp: answers instead of a person
  std::vector<std::optional<int>> exit_requests_;
};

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

// Once a window's web process has ended, the window loads its own page again and says so:
// the start-up windows their embedded page, wherever they were; the main window the server's
// page it showed, or, on a page of no server origin, its first address anew.
TEST_F(TerminalShellTest, EveryWindowLoadsItsOwnPageAgainWhenItsWebProcessEnds) {
  server_.route("/sale", Reply{.status = 200, .headers = {{"Content-Type", "text/html"}}, .body = kPage});
  open_splash_window(handle());
  ASSERT_TRUE(open_setup_window(handle()).has_value());
  ASSERT_TRUE(open_main_window_and_workers(handle(), server_url()).has_value());
  const auto shown = [&](const char* label) {
    const auto url = handle().window(label)->webview().url();
    return url ? url->href() : "";
  };
  const auto loads = [&](const std::string& prefix) {
    const auto all = server_.requests();
    return std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.target.starts_with(prefix); });
  };
  const struct {
    const char* label;
    std::string away;    // where the window is when its web process ends
    std::string reload;  // what it shows again
    std::string served;  // what the server is asked for again (none for an embedded page)
  } cases[] = {
      {"splash", server_.url("/sale?from=splash"), "orvane://localhost/splash.html", ""},
      {"setup", server_.url("/sale?from=setup"), "orvane://localhost/setup.html", ""},
      {"main", server_.url("/sale?x=1"), server_.url("/sale?x=1"), "/sale?x=1"},
      {"main", "about:blank", server_.url("/?_t="), "/?_t="},
  };
  int ends_of_main = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " on " + c.away);
    const shell::Window window = *handle().window(c.label);
    ASSERT_TRUE(window.webview().navigate(*Url::parse(c.away)).has_value());
    ASSERT_TRUE(wait([&] { return shown(c.label) == c.away; })) << shown(c.label);
    const auto served_before = c.served.empty() ? 0 : loads(c.served);

    ASSERT_TRUE(shell::testing::end_web_process(window).has_value());
    const std::string line = std::string("] web process of window ") + c.label +
                             " ended (ended by the program); loading its page again\n";
    ASSERT_TRUE(wait([&] { return log().find(line) != std::string::npos; })) << log();
    EXPECT_TRUE(wait([&] { return shown(c.label).starts_with(c.reload); })) << shown(c.label);
    if (!c.served.empty()) {
      EXPECT_TRUE(wait([&] { return loads(c.served) > served_before; }));
    }
    if (std::string(c.label) == "main") ++ends_of_main;
  }
  // One line for each end.
  std::istringstream lines(log());
  int main_lines = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.find("web process of window main ended") != std::string::npos) ++main_lines;
  EXPECT_EQ(main_lines, ends_of_main);
}

TEST_F(TerminalShellTest, AnOpaqueServerOriginGetsNoGrantButAWindow) {
  const Url opaque = *Url::parse("foo://127.0.0.1:5199");
  ASSERT_TRUE(open_main_window_and_workers(handle(), opaque).has_value());
  EXPECT_TRUE(has_window("main"));
  EXPECT_NE(log().find("] ERROR: cannot express null/* as a capability URL; the SPA gets no shell IPC\n"),
            std::string::npos) << log();
}

TEST_F(TerminalShellTest, BlankPageTitlesLeaveTheWindowTitleAsItWas) {
  ASSERT_TRUE(open_main_window_and_workers(handle(), server_url()).has_value());
  auto& x = Display::x();
  ASSERT_TRUE(wait([&] { return x.find("Shop").has_value(); })) << "the page title never showed";

  const auto view = handle().window("main")->webview();
  for (const std::string blank : {"", "   ", "\t\u00a0\u3000", "\u2028\u205f"}) {
    main_window_title_hook(view, blank);
  }
  // The X server handles one client's requests in order: once a window built afterwards
  // shows, any title change asked for before it has been carried out.
  ASSERT_TRUE(shell::WindowBuilder(handle(), "marker", shell::WindowUrl::app("index.html")).title("Marker").build());
  ASSERT_TRUE(wait([&] { return x.find("Marker").has_value(); }));
  EXPECT_TRUE(x.find("Shop"));

  // A title with white space around it shows as the page gave it, untrimmed.
  const std::string spaced = "\u00a0 Spaced \u00a0";
  main_window_title_hook(view, spaced);
  EXPECT_TRUE(wait([&] { return x.find(spaced).has_value(); }));
}

TEST_F(TerminalShellTest, ClosingTheMainWindowClosesTheCustomerDisplayAndEndsTheProgram) {
  ASSERT_TRUE(open_main_window_and_workers(handle(), server_url()).has_value());
  ASSERT_TRUE(shell::WindowBuilder(handle(), "customer-display", shell::WindowUrl::app("index.html")).build());
  ASSERT_TRUE(handle().window("main")->close().has_value());
  EXPECT_EQ(app_->run_until_exit(), 0);
  EXPECT_FALSE(has_window("customer-display"));
}

TEST_F(TerminalShellTest, AKnownServerThatComesUpIsOpenedAndTheSplashCloses) {
  state_->set_timings({.probe_pause = 50ms, .health_wait = 60s});
  server_.route("/api/health", Reply::text(503, ""));
  ASSERT_TRUE(open_server(handle(), server_url()).has_value());
  EXPECT_TRUE(has_window("splash"));
  EXPECT_FALSE(has_window("main"));

  server_.route("/api/health", Reply::text(200, "ok"));
  ASSERT_TRUE(wait([&] { return has_window("main") && !has_window("splash"); }));
  EXPECT_EQ(state_->current_server_url(), std::optional<Url>(server_url()));
}

// A saved address whose server is healthy is a direct path: a main window that cannot be
// opened there is said on standard error, and the program is asked to end with 0.
TEST_F(TerminalShellTest, ADirectStartThatCannotOpenTheMainWindowSaysSoAndExits) {
  ASSERT_TRUE(shell::WindowBuilder(handle(), "main", shell::WindowUrl::app("splash.html")).build());
  ASSERT_TRUE(save_server_url(server_url().href()).has_value());
  testing::internal::CaptureStderr();
  EXPECT_TRUE(bootstrap_terminal(handle()).has_value());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "terminal bootstrap failed: a window labelled \"main\" already exists\n");
  EXPECT_EQ(exit_requests_, (std::vector<std::optional<int>>{0}));
  EXPECT_FALSE(has_window("splash"));
}

TEST_F(TerminalShellTest, AHealthyServerOpensWithoutASplash) {
  // The first request of a process loads the HTTP client's modules; on a loaded machine that
  // alone can take the probe's 3 s. Paid here, the probe below judges only the server.
  ASSERT_TRUE(check_health(server_url(), 60s).has_value());
  ASSERT_TRUE(open_server(handle(), server_url()).has_value());
  EXPECT_TRUE(has_window("main"));
  EXPECT_FALSE(has_window("splash"));
}

TEST_F(TerminalShellTest, TheDiscoveryCompletionOpensSetupOrMainAndSavesTheAddress) {
  keep_running();
  open_splash_window(handle());
  ASSERT_TRUE(has_window("splash"));
  finish_wait_or_setup({handle(), server_url(), false});
  EXPECT_TRUE(has_window("setup"));
  EXPECT_FALSE(load_saved_server_url());
  ASSERT_TRUE(wait([&] { return !has_window("splash"); }));
  handle().window("setup")->close();
  ASSERT_TRUE(wait([&] { return !has_window("setup"); }));

  // Success: the main window first, then the address is saved.
  open_splash_window(handle());
  finish_wait_or_setup({handle(), server_url(), true});
  EXPECT_TRUE(has_window("main"));
  EXPECT_EQ(load_saved_server_url(), std::optional<Url>(server_url()));
  EXPECT_TRUE(wait([&] { return !has_window("splash"); }));
}

TEST_F(TerminalShellTest, AWaiterHandsItsOutcomeToTheMainThread) {
  state_->set_timings({.probe_pause = 10ms});
  std::optional<WaitCompletion> seen;
  int probes = 0;
  start_server_waiter({handle(), server_url(), 100ms,
                       [&](const Url&) {
                         ++probes;
                         return false;
                       },
                       [&](const WaitCompletion& c) {
                         EXPECT_TRUE(c.app.on_main_thread());
                         seen = c;
                       }});
  ASSERT_TRUE(wait([&] { return seen.has_value(); }));
  EXPECT_FALSE(seen->success);
  EXPECT_EQ(seen->server_url, server_url());
  EXPECT_GE(probes, 2);
}

// A saved address whose server is slow to answer the first health check: while it is awaited
// the loop goes on turning, nothing shows, and that one answer decides the first window.
struct SlowFirstAnswer {
  const char* name;
  int status;
  const char* first_window;
  const char* absent_window;
  const char* shown_title;
  bool only_check;  // no waiter follows, so this answer is the only health check
};

void PrintTo(const SlowFirstAnswer& answer, std::ostream* out) { *out << answer.name; }

class SlowFirstAnswerTest : public TerminalShellTest,
                            public testing::WithParamInterface<SlowFirstAnswer> {};

TEST_P(SlowFirstAnswerTest, NothingShowsBeforeItAndItDecidesTheFirstWindow) {
  const SlowFirstAnswer answer = GetParam();
  struct Seen {
    bool spare = false;
    std::size_t shell_windows = 0;
    std::size_t shown_windows = 0;
  };
  std::optional<Seen> during;  // written by the main thread's tasks, read after the answer
  std::atomic<int> health_checks{0};
  // The first answer comes once the main thread, waiting beside the loop, holds the web view
  // it starts early for the first window; tasks posted to it look around meanwhile.
  server_.route("/api/health", [&](const test::RecordedRequest&) {
    if (health_checks.fetch_add(1) != 0) return Reply::text(answer.status, "");
    for (int look = 0; look < 30000; ++look) {
      std::promise<Seen> looked;
      auto seen = looked.get_future();
      const Status posted = handle().run_on_main_thread([&, app = handle()] {
        looked.set_value({shell::testing::holds_spare_web_view(app), app.windows().size(),
                          Display::x().windows().size()});
      });
      if (!posted || seen.wait_for(30s) != std::future_status::ready) break;
      during = seen.get();
      if (during->spare) break;
      std::this_thread::sleep_for(1ms);
    }
    return Reply::text(answer.status, "");
  });
  ASSERT_TRUE(save_server_url(server_url().href()).has_value());
  const std::size_t shown_before = Display::x().windows().size();

  EXPECT_TRUE(bootstrap_terminal(handle()).has_value());
  ASSERT_TRUE(during.has_value()) << "the loop stood still during the check";
  EXPECT_TRUE(during->spare);
  EXPECT_EQ(during->shell_windows, 0u);
  EXPECT_EQ(during->shown_windows, shown_before);

  EXPECT_TRUE(has_window(answer.first_window));
  EXPECT_FALSE(has_window(answer.absent_window));
  EXPECT_EQ(handle().windows().size(), 1u);
  EXPECT_FALSE(shell::testing::holds_spare_web_view(handle()));
  EXPECT_TRUE(exit_requests_.empty());
  // The window shows its page, once, in the web process that started during the check.
  EXPECT_TRUE(wait([&] { return Display::x().count(answer.shown_title) == 1; })) << answer.shown_title;
  EXPECT_EQ(Display::x().windows().size(), shown_before + 1);
  if (answer.only_check) {
    EXPECT_EQ(health_checks.load(), 1);
    const auto requests = server_.requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path() == "/"; }), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SlowFirstAnswerTest,
    testing::Values(SlowFirstAnswer{"Healthy", 204, "main", "splash", "Shop", true},
                    SlowFirstAnswer{"Unhealthy", 503, "splash", "main", "Orvane", false}),
    [](const auto& info) { return std::string(info.param.name); });

class AnsweredDialogsTest : public TerminalShellTest {
 protected:
  AnsweredDialogsTest() {
    dialogs_ = std::make_shared<AnsweringDialogs>(
        std::deque{shell::MessageAnswer::FirstButton, shell::MessageAnswer::FirstButton});
  }
  // The server's address with a user name and password that must stay off the screen.
  Url address_with_password() const {
    const Url url = server_url();
    return *Url::parse("http://till:secret@" + url.host() + "/");
  }
  // On the main thread an exit request is handled at once.
  bool exited_with_zero() const { return exit_requests_ == std::vector<std::optional<int>>{0}; }
};

TEST_F(AnsweredDialogsTest, ServerUnreachableAsksAgainUntilTheServerAnswersARetry) {
  keep_running();
  server_.route("/api/health", Reply::text(503, ""));
  // The second "Retry" finds the server up.
  dialogs_->on_answer = [&] {
    if (dialogs_->shown.size() == 2) server_.route("/api/health", Reply::text(204, ""));
  };
  const Url url = address_with_password();
  finish_wait_or_ask_retry({handle(), url, false});

  const std::string shown_url = "http://" + server_url().host() + "/";
  const AnsweringDialogs::Shown dialog{
      "Server unreachable",
      "Cannot reach the Orvane server at " + shown_url +
          ".\n\nMake sure the server is running and the network is connected.",
      "Retry", "Exit"};
  EXPECT_EQ(dialogs_->shown, (std::vector{dialog, dialog}));
  EXPECT_TRUE(has_window("main"));
  EXPECT_TRUE(exit_requests_.empty());
}

TEST_F(AnsweredDialogsTest, ServerUnreachableEndsTheProgramOnAnyOtherAnswer) {
  keep_running();
  server_.route("/api/health", Reply::text(503, ""));
  // "Retry" while the server is still down brings the dialog back; then "Exit".
  finish_wait_or_ask_retry({handle(), server_url(), false});
  EXPECT_EQ(dialogs_->shown.size(), 3u);
  EXPECT_FALSE(has_window("main"));
  EXPECT_TRUE(exited_with_zero());
}

TEST_F(AnsweredDialogsTest, ConnectionLostNamesTheServerAndOnlyRetryNowKeepsTheProgram) {
  keep_running();
  show_connection_lost_dialog(handle(), address_with_password());
  const std::string shown_url = "http://" + server_url().host() + "/";
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  EXPECT_EQ(dialogs_->shown[0],
            (AnsweringDialogs::Shown{"Connection lost",
                                     "Lost connection to Orvane server.\n\nServer: " + shown_url +
                                         "\n\nThis terminal cannot accept new orders or save changes "
                                         "until the connection is restored.",
                                     "Retry now", "Exit"}));
  EXPECT_TRUE(exit_requests_.empty());

  show_connection_lost_dialog(handle(), server_url());  // "Retry now" again
  show_connection_lost_dialog(handle(), server_url());  // no planned answer left: "Exit"
  EXPECT_EQ(dialogs_->shown.size(), 3u);
  EXPECT_TRUE(exited_with_zero());
}

}  // namespace
}  // namespace orvane
