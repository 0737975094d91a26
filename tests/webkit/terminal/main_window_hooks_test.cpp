// The main window's navigation guard and Save dialog, and the customer display's refusals,
// in real web views under a private X server.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "config/app_context.h"
#include "config/page_table.h"
#include "display_environment.h"
#include "host_test_env.h"
#include "shell/app.h"
#include "shell/dialogs.h"
#include "shell/shortcut.h"
#include "shell/testing.h"
#include "support/test_http_server.h"
#include "terminal/customer_display/customer_display.h"
#include "terminal/main_window/main_window.h"
#include "terminal/terminal_state.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Reply;

// One X server for the whole test program; each case runs in a process of its own.
using Display = e2e::DisplayEnvironment;
const auto* const display_environment = testing::AddGlobalTestEnvironment(new Display);

// The server's pages answer on 127.0.0.1; the same server named "localhost" stands for a
// foreign origin (a payment frame, another site).
class MainWindowHooksTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string foreign = foreign_url("");
    server_.route("/", Reply{.status = 200, .headers = {{"Content-Type", "text/html"}}, .body =
        "<!doctype html><title>Shop</title><script>window.marker = 'spa';"
        "window.addEventListener('message', function (e) { note(String(e.data)); });"
        "function note(text) { fetch('/observed', {method: 'POST', body: text}); }</script>"
        "<iframe src='" + foreign + "/frame'></iframe>"});
    // Clicked, the frame moves the top frame where the SPA told it to, as a hostile frame
    // would: WebKit lets a cross-origin frame move the top frame only after a user's gesture.
    server_.route("/frame", Reply{.status = 200, .headers = {{"Content-Type", "text/html"}}, .body =
        "<!doctype html><body style='height: 100vh'><script>parent.postMessage('frame from ' + location.origin, '*');"
        "addEventListener('message', function (e) { window.target = e.data; });"
        "addEventListener('click', function () { if (window.target) top.location = window.target; });"
        "</script>"});
    server_.route("/frame-hop", html("<script>location.href = '" + away_url("/second") + "';</script>"));
    server_.route("/other", html("<title>Other</title>"));
    server_.route("/from-blob", Reply::text(204, ""));
    server_.route("/to-away", Reply::redirect(302, away_url("/page?via=redirect")));
    server_.route("/chain", Reply::redirect(302, away_url("/hop")));
    server_.route("/to-data", Reply::redirect(302, "data:text/html,<p>data"));
    server_.route("/to-setup", Reply::redirect(302, "orvane://localhost/setup.html"));
    server_.route("/to-view-source", Reply::redirect(302, "view-source:" + server_.url("/")));
    away_.route("/page", html("<title>Away</title><script>fetch('/ran');</script>"));
    away_.route("/hop", Reply::redirect(302, server_.url("/?back=1")));
    away_.route("/second", html("<p>second"));
    server_.route("/foreign", Reply{.status = 200, .headers = {{"Content-Type", "text/html"}},
                                    .body = "<!doctype html><title>Foreign</title><script>fetch('/ran');</script>"});
    server_.route("/jump", Reply::redirect(302, foreign + "/foreign?via=redirect"));
    server_.route("/observed", Reply::text(204, ""));
    server_.route("/customer-display", Reply{.status = 200, .headers = {{"Content-Type", "text/html"}}, .body =
        "<!doctype html><script>addEventListener('pageshow', function () {"
        " fetch('/observed', {method: 'POST', body: 'shown ' + location.href}); });</script>"});
    server_.route("/api/health", Reply::text(204, ""));
    server_.route("/report.txt", Reply{.status = 200, .headers = {{"Content-Type", "text/plain"},
        {"Content-Disposition", "attachment; filename=\"report.txt\""}}, .body = "report contents"});
    server_.route("/data.bin", Reply{.status = 200, .headers = {{"Content-Type", "application/octet-stream"}},
                                     .body = "binary contents"});
    fs::create_directories(chosen_dir_);

    shell::AppBuilder builder;
    builder.facility(dialogs_);
    builder.facility(shell::make_global_shortcut_facility());
    builder.facility(std::make_shared<TerminalState>());
    builder.ephemeral_web_data(true);
    auto context = build_app_context(make_embedded_pages());
    ASSERT_TRUE(context.has_value());
    auto app = builder.build(std::move(*context));
    ASSERT_TRUE(app.has_value()) << app.error().message;
    app_ = std::make_unique<shell::App>(std::move(*app));
    ASSERT_TRUE(app_->start().has_value());
  }
  void TearDown() override { app_->handle().cleanup(); }

  shell::AppHandle handle() const { return app_->handle(); }
  std::string foreign_url(const std::string& path) const {
    return "http://localhost:" + std::to_string(server_.port()) + path;
  }
  std::string foreign_origin() const { return foreign_url(""); }
  // Clicks into the SPA's frame, as a person would, until `done`.
  bool click_frame_until(const std::function<bool()>& done) {
    const std::string display = Display::x().display();
    for (int attempt = 0; attempt < 30; ++attempt) {
      for (const auto& w : Display::x().windows()) {
        if (w.title != "Shop" && w.title != "Orvane Terminal") continue;
        // One command each: GTK ignores the synthetic events of a chained command.
        (void)e2e::run_to_end({"/usr/bin/xdotool", "mousemove", "--window", std::to_string(w.id), "60", "60"},
                              {{"DISPLAY", display}});
        (void)e2e::run_to_end({"/usr/bin/xdotool", "click", "1"}, {{"DISPLAY", display}});
      }
      if (wait(done, 1s)) return true;
    }
    return false;
  }
  // Another host on another port: a site the main window must never reach.
  std::string away_url(const std::string& path) const {
    return "http://localhost:" + std::to_string(away_.port()) + path;
  }
  std::string away_origin() const { return away_url(""); }
  static Reply html(std::string body) {
    return Reply{.status = 200, .headers = {{"Content-Type", "text/html"}}, .body = "<!doctype html>" + body};
  }
  bool wait(const std::function<bool()>& done, std::chrono::milliseconds deadline = 30s) {
    return shell::testing::pump_until(done, deadline);
  }
  int count(const std::string& target) const {
    const auto all = server_.requests();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const test::RecordedRequest& r) {
      return r.target == target;
    }));
  }
  int count_path(const std::string& path) const {
    const auto all = server_.requests();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const test::RecordedRequest& r) {
      return r.path() == path;
    }));
  }
  int notes(const std::string& body) const {
    const auto all = server_.requests();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const test::RecordedRequest& r) {
      return r.path() == "/observed" && r.body == body;
    }));
  }
  // The log without the update task's lines, which a build without an updater key writes.
  std::vector<std::string> log() const {
    auto messages = home_.log_messages();
    std::erase_if(messages, [](const std::string& m) { return m.rfind("terminal update", 0) == 0; });
    return messages;
  }
  // Has the page post what `expression` evaluates to, again until the server has it: a post
  // made while a refused load is being stopped may be stopped with it.
  bool posted(const shell::WebView& view, const std::string& expression, const std::string& expected) {
    for (int attempt = 0; attempt < 30; ++attempt) {
      if (!view.eval("fetch('/observed', {method: 'POST', body: " + expression + "});")) return false;
      if (wait([&] { return notes(expected) > 0; }, 1s)) return true;
    }
    return false;
  }
  shell::WebView open_main() {
    const Status opened = open_main_window_and_workers(handle(), *Url::parse(server_.url("/")));
    EXPECT_TRUE(opened.has_value());
    EXPECT_TRUE(wait([&] { return notes("frame from " + foreign_origin()) == 1; }))
        << "the page's cross-origin frame did not load";
    const auto main = handle().window("main");
    EXPECT_TRUE(wait([&] { return shell::testing::top_frame_rules_installed(*main); }))
        << "the top frame's rule list was never installed";
    return main->webview();
  }

  test::PrivateHome home_;
  const fs::path chosen_dir_ = home_.root() / "chosen";
  test::TestHttpServer server_;
  test::TestHttpServer away_;
  std::shared_ptr<shell::DialogFacility> dialogs_ = shell::make_dialog_facility();
  std::unique_ptr<shell::App> app_;
};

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

TEST_F(MainWindowHooksTest, DownloadsGoWhereTheSaveDialogSaysAndACancelSavesNothing) {
  const fs::path existing = chosen_dir_ / "existing.txt";
  test::write_text(existing, "an older file that is longer than the download");
  const struct {
    const char* how;
    std::string script;
    std::optional<fs::path> answer;  // none: the user cancels
    std::string contents;
  } cases[] = {
      {"cancelled", "location.href = '/report.txt';", std::nullopt, ""},
      {"attachment over an existing file", "location.href = '/report.txt';", existing, "report contents"},
      {"octet-stream link", "var a = document.createElement('a'); a.href = '/data.bin';"
                            "document.body.appendChild(a); a.click();",
       chosen_dir_ / "data copy.bin", "binary contents"},
      {"cross-origin frame", "var f = document.createElement('iframe'); f.src = '" +
                                 foreign_url("/report.txt") + "'; document.body.appendChild(f);",
       chosen_dir_ / "from the frame.txt", "report contents"},
  };
  std::vector<std::string> asked;
  size_t next = 0;
  dialogs_->answer_save_dialog_for_tests([&](const std::string& name) -> std::optional<std::string> {
    asked.push_back(name);
    const auto& answer = cases[next++].answer;
    return answer ? std::optional(answer->string()) : std::nullopt;
  });
  const auto view = open_main();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const size_t before = next;
    ASSERT_TRUE(view.eval(c.script).has_value());
    ASSERT_TRUE(wait([&] { return next == before + 1; })) << "no Save dialog";
    if (c.answer) {
      EXPECT_TRUE(wait([&] { return test::read_text(*c.answer) == c.contents; }));
    }
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"report.txt", "report.txt", "data.bin", "report.txt"}));
  // The cancelled download left nothing, here or in the folders WebKit would have chosen.
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(home_.root())) {
    const auto relative = entry.path().lexically_relative(home_.root()).string();
    // Beside the log, GLib's and GStreamer's caches (XDG_CACHE_HOME is "cache").
    if (entry.is_regular_file() && entry.path().parent_path() != home_.data_dir() &&
        relative.rfind("cache/", 0) != 0)
      files.push_back(relative);
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"chosen/data copy.bin", "chosen/existing.txt",
                                             "chosen/from the frame.txt"}));
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(view.url()->pathname(), "/") << "the page stays";
}

// WebKit's own handling would save the download into the download folder, over a file of
// the same name; a view without a download hook (the customer display) saves nothing.
TEST_F(MainWindowHooksTest, AViewWithoutADownloadHookSavesNothingAndDeletesNothing) {
  fs::create_directories(home_.root() / "Downloads");
  for (const fs::path& kept : {home_.root() / "report.txt", home_.root() / "Downloads" / "report.txt"})
    test::write_text(kept, "kept");
  auto plain = shell::WindowBuilder(handle(), "plain", shell::WindowUrl::external(*Url::parse(server_.url("/"))))
                   .build();
  ASSERT_TRUE(plain.has_value());
  ASSERT_TRUE(wait([&] { return notes("frame from " + foreign_origin()) == 1; }));
  const auto view = plain->webview();
  ASSERT_TRUE(view.eval("var f = document.createElement('iframe'); f.src = '" + foreign_url("/report.txt") +
                        "'; document.body.appendChild(f);").has_value());
  ASSERT_TRUE(wait([&] { return count("/report.txt") == 1; }));
  ASSERT_TRUE(view.eval("location.href = '/report.txt';").has_value());
  ASSERT_TRUE(wait([&] { return count("/report.txt") == 2; }));

  // A download that does finish shows that the refused ones have been dealt with.
  std::optional<bool> finished;
  auto hooked = shell::WindowBuilder(handle(), "hooked", shell::WindowUrl::external(*Url::parse(server_.url("/data.bin"))))
                    .on_download([&](const shell::WebView&, shell::DownloadEvent& event) {
                      if (event.kind == shell::DownloadEvent::Kind::Finished) finished = event.success;
                      event.destination = (chosen_dir_ / "data.bin").string();
                      return true;
                    })
                    .build();
  ASSERT_TRUE(hooked.has_value());
  ASSERT_TRUE(wait([&] { return finished.has_value(); }));
  EXPECT_TRUE(*finished);
  EXPECT_EQ(test::read_text(home_.root() / "report.txt"), "kept");
  EXPECT_EQ(test::read_text(home_.root() / "Downloads" / "report.txt"), "kept");
  size_t reports = 0;
  for (const auto& entry : fs::recursive_directory_iterator(home_.root()))
    if (entry.path().filename().string().find("report") != std::string::npos) ++reports;
  EXPECT_EQ(reports, 2u);
}

// The real Save dialog, typed into as a person would: select the preset name, type a path,
// look at it for a moment (the name field completes as one types), press Return.
TEST_F(MainWindowHooksTest, TheRealSaveDialogSavesWhereThePersonTyped) {
  const auto view = open_main();
  const fs::path typed = chosen_dir_ / "typed-report.txt";
  ASSERT_TRUE(view.eval("location.href = '/report.txt';").has_value());
  std::atomic<bool> saved{false};
  const std::string display = Display::x().display();
  // Without a window manager the dialog takes keys only once it has the focus; keys that
  // came too early are typed again.
  std::thread person([&] {
    const auto xdotool = [&](std::vector<std::string> args) {
      args.insert(args.begin(), "/usr/bin/xdotool");
      (void)e2e::run_to_end(args, {{"DISPLAY", display}});
    };
    // A dialog that never takes the keys is cancelled in the end, so the test fails rather
    // than hangs.
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!saved) {
      for (const auto& w : Display::x().windows()) {
        if (w.title == "Shop" || w.title == "Orvane Terminal") continue;
        if (std::chrono::steady_clock::now() > give_up) {
          xdotool({"windowfocus", std::to_string(w.id)});
          xdotool({"key", "Escape"});
          continue;
        }
        // One command each: keys chained after "windowfocus" would be sent to the window as
        // synthetic events, which GTK ignores.
        xdotool({"windowfocus", std::to_string(w.id)});
        xdotool({"key", "ctrl+a"});
        xdotool({"type", typed.string()});
        std::this_thread::sleep_for(1s);
        xdotool({"key", "Return"});
      }
      for (int i = 0; i < 20 && !saved; ++i) std::this_thread::sleep_for(100ms);
    }
  });
  const bool landed = wait([&] { return test::read_text(typed) == "report contents"; }, 90s);
  saved = true;
  person.join();
  EXPECT_TRUE(landed);
}

class CustomerDisplayTest : public MainWindowHooksTest {
 protected:
  void TearDown() override {
    shell::testing::set_monitor_source({});
    MainWindowHooksTest::TearDown();
  }
  Url display_url(const std::string& fragment) const {
    return *Url::parse(server_.url("/customer-display#" + fragment));
  }
  shell::NewWindowResponse request(const Url& url, std::optional<shell::LogicalPosition> position = {}) {
    shell::NewWindowFeatures features;
    features.position = position;
    features.environment = handle().window("main")->webview().environment();
    return handle_new_window_request(handle(), *Url::parse(server_.url("/")), url, features);
  }
};

const std::string kHex = "0123456789abcdef0123456789abcdef";

// Without a second monitor the window stays where it was asked to stand (or where the
// system puts it); with one it moves to that monitor's corner.
TEST_F(CustomerDisplayTest, TheWindowMovesOnlyWhenAnotherMonitorIsKnown) {
  const shell::Monitor left{"left", {0, 0}, {1280, 1024}};
  const shell::Monitor right{"right", {1280, 0}, {1280, 1024}};
  const struct {
    const char* name;
    std::vector<shell::Monitor> all;
    std::optional<shell::Monitor> main_monitor;
    shell::PhysicalPosition expected;
  } cases[] = {
      {"one monitor", {left}, left, {40, 30}},
      {"main monitor unknown", {left, right}, std::nullopt, {40, 30}},
      {"two monitors", {left, right}, left, {1280, 0}},
  };
  open_main();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shell::testing::set_monitor_source(
        {[&] { return Result<std::vector<shell::Monitor>>(c.all); },
         [&](const shell::Window&) { return Result<std::optional<shell::Monitor>>(c.main_monitor); }});
    std::optional<shell::PhysicalPosition> moved;
    std::optional<shell::PhysicalSize> size;
    const auto response = request(display_url(kHex), shell::LogicalPosition{40, 30});
    ASSERT_EQ(response.kind(), shell::NewWindowResponse::Kind::Window);
    const auto display = handle().window("customer-display");
    ASSERT_TRUE(display);
    ASSERT_TRUE(display->on_event([&](const shell::WindowEvent& e) {
      if (e.kind == shell::WindowEventKind::Moved) moved = e.position;
      if (e.kind == shell::WindowEventKind::Resized) size = e.size;
    }).has_value());
    EXPECT_TRUE(wait([&] { return moved == c.expected && size.has_value(); }))
        << (moved ? std::to_string(moved->x) + "," + std::to_string(moved->y) : "not moved");
    EXPECT_EQ(size, (shell::PhysicalSize{1100, 750}));
    ASSERT_TRUE(display->close().has_value());
    ASSERT_TRUE(wait([&] { return !handle().window("customer-display"); }));
  }
}

TEST_F(CustomerDisplayTest, ItStaysOnCustomerDisplayAddressesOfTheServer) {
  open_main();
  const Url first = display_url(kHex);
  ASSERT_EQ(request(first).kind(), shell::NewWindowResponse::Kind::Window);
  const auto view = handle().window("customer-display")->webview();
  ASSERT_TRUE(wait([&] { return notes("shown " + first.href()) == 1; }));

  const std::string with_query = "/customer-display?till=1#" + kHex;
  for (const std::string& target : {with_query, std::string("/other"), std::string("about:blank")}) {
    SCOPED_TRACE(target);
    const int shown = notes("shown " + first.href());
    ASSERT_TRUE(view.eval("location.href = '" + target + "';").has_value());
    if (target == "about:blank") {
      // The blank page loads without an answer to refuse; it is left again at once.
      ASSERT_TRUE(wait([&] { return notes("shown " + first.href()) == shown + 1; }));
      // The page's note can reach the server before the web view has taken its address.
      ASSERT_TRUE(wait([&] { return view.url() && view.url()->href() == first.href(); }));
    } else {
      ASSERT_TRUE(wait([&] { return count(target.substr(0, target.find('#'))) == 1; }));
      ASSERT_TRUE(posted(view, "'still ' + location.href + ' " + target + "'", "still " + first.href() + " " + target));
    }
    EXPECT_EQ(view.url()->href(), first.href());
  }
  // Another customer display address of the server proceeds.
  const Url second = display_url("ABCDEF0123456789ABCDEF0123456789");
  ASSERT_TRUE(view.eval("location.href = '" + second.href() + "';").has_value());
  EXPECT_TRUE(wait([&] { return view.url() && view.url()->href() == second.href(); }));
  // Another origin is stopped before anything is sent.
  ASSERT_TRUE(wait([&] { return shell::testing::top_frame_rules_installed(*handle().window("customer-display")); }));
  ASSERT_TRUE(view.eval("location.href = '" + away_url("/customer-display#" + kHex) + "';").has_value());
  ASSERT_TRUE(posted(view, "'still ' + location.href + ' away'", "still " + second.href() + " away"));
  EXPECT_EQ(view.url()->href(), second.href());
  EXPECT_TRUE(away_.requests().empty());
  EXPECT_TRUE(log().empty()) << "the customer display logs nothing";
}

TEST_F(CustomerDisplayTest, OtherPathsKeepTheDefaultAndInvalidDisplayAddressesAreRefused) {
  open_main();
  using Kind = shell::NewWindowResponse::Kind;
  const struct {
    std::string url;
    Kind kind;
  } cases[] = {
      {server_.url("/receipt?id=7"), Kind::Default},
      {foreign_url("/receipt"), Kind::Default},
      {foreign_url("/customer-display#" + kHex), Kind::Refuse},
      {server_.url("/customer-display?till=1#" + kHex), Kind::Refuse},
      {server_.url("/customer-display#" + kHex.substr(2)), Kind::Refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(request(*Url::parse(c.url)).kind(), c.kind) << c.url;
  EXPECT_FALSE(handle().window("customer-display"));
}

TEST_F(CustomerDisplayTest, AFailedOpenSaysSoOnStandardErrorAndRefusesThePopup) {
  open_main();
  handle().exit(0);  // windows are no longer built once the program is ending
  testing::internal::CaptureStderr();
  const auto response = request(display_url(kHex));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "customer display could not open: the application is exiting\n");
  EXPECT_EQ(response.kind(), shell::NewWindowResponse::Kind::Refuse);
  EXPECT_TRUE(log().empty());
}

}  // namespace
}  // namespace orvane
