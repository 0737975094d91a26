#include "page_command_fixture.h"

#include <stdlib.h>

#include "display_environment.h"
#include "shell/gtk/test_probe/testing.h"
#include "shell/shortcut.h"
#include "support/terminal_app.h"
#include "terminal/main_window/run_event_hook.h"
#include "terminal/page_commands/dispatch.h"
#include "terminal/terminal_state.h"

namespace orvane::test {
namespace {

using nlohmann::json;

// One X server for the whole test program; each case runs in a process of its own.
using Display = e2e::DisplayEnvironment;
const auto* const display_environment = testing::AddGlobalTestEnvironment(new Display);

const std::string kPage = "<!doctype html><title>Shop</title><p>shop</p>";

}  // namespace

void PageCommandTest::SetUp() {
  // Nothing of the graphics stack or the settings store may write into the home once the
  // test has removed it.
  ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  ::unsetenv("COMPUTERNAME");
  server_.route("/",
                Reply{.status = 200, .headers = {{"Content-Type", "text/html"}}, .body = kPage});
  server_.route("/sale",
                Reply{.status = 200, .headers = {{"Content-Type", "text/html"}}, .body = kPage});
  server_.route("/api/health", Reply::text(204, ""));
  server_.route("/observed", Reply::text(204, ""));

  shell::AppBuilder builder;
  builder.facility(shell::make_global_shortcut_facility());
  builder.facility(host_.shared_print_host());
  builder.facility(state_);
  builder.command_handler(dispatch_ipc_command);
  app_ = start_terminal_app(
      builder,
      [this](const shell::AppHandle& app, const shell::RunEvent& event) {
        if (event.kind == shell::RunEventKind::ExitRequested) exit_requests_.push_back(event.exit_code);
        run_event_hook(app, event);
      },
      program_grants());
  ASSERT_TRUE(app_);
}

void PageCommandTest::TearDown() {
  // A main window's update task logs its first check at once; it must not write after the
  // home is gone.
  if (state_->current_server_url())
    wait([&] { return !starting_with(log(), "terminal update ").empty(); }, 15s);
  // The shell's windows go before the print host folder and the home they use.
  for (const auto& window : handle().windows()) (void)window.close();
  wait([&] { return handle().windows().empty(); }, 10s);
}

bool PageCommandTest::wait(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  return shell::testing::pump_until(done, deadline);
}

bool PageCommandTest::shows(const shell::WebView& view, const std::string& url) const {
  const auto now = view.url();
  return now && now->href() == url;
}

shell::Window PageCommandTest::open_window(const std::string& label, const std::string& url) {
  auto built =
      shell::WindowBuilder(handle(), label, shell::WindowUrl::external(*Url::parse(url))).build();
  EXPECT_TRUE(built.has_value()) << label << ": " << (built ? "" : built.error().message);
  EXPECT_TRUE(wait([&] { return shows(built->webview(), url); }))
      << label << " never showed " << url;
  EXPECT_TRUE(wait_ready(built->webview())) << label;
  return *built;
}

void PageCommandTest::show(const shell::WebView& view, const std::string& url,
                           std::string location) {
  ASSERT_TRUE(view.navigate(*Url::parse(url)).has_value());
  ASSERT_TRUE(wait([&] { return shows(view, url); }))
      << "never showed " << url << "; shows "
      << (view.url() ? view.url()->href() : view.url().error().message);
  ASSERT_TRUE(wait_ready(view, location)) << url;
}

json PageCommandTest::run_posting(const shell::WebView& view, const std::string& body,
                                  std::chrono::milliseconds deadline) {
  const int id = ++calls_;
  // A simple cross-origin POST reaches the server even from a page of another origin.
  const std::string post = "function (v) { v.id = " + std::to_string(id) + "; fetch(" +
                           json(server_.url("/observed")).dump() +
                           ", {method: 'POST', mode: 'no-cors', body: JSON.stringify(v)}); }";
  EXPECT_TRUE(view.eval("(function () { var post = " + post + "; " + body + " })();").has_value());
  json reply;
  wait(
      [&] {
        for (const auto& r : server_.requests()) {
          if (r.path() != "/observed") continue;
          json value = json::parse(r.body, nullptr, false);
          if (value.is_object() && value.value("id", 0) == id) {
            value.erase("id");
            reply = value;
            return true;
          }
        }
        return false;
      },
      deadline);
  return reply;
}

bool PageCommandTest::wait_ready(const shell::WebView& view, const std::string& location) {
  // A script evaluated right after a commit may still meet the page that is going away.
  return wait([&] {
    const auto now = view.url();
    if (!now) return false;
    const json seen =
        run_posting(view, "post({href: location.href, state: document.readyState});", 2s);
    return seen.is_object() && seen["href"] == (location.empty() ? now->href() : location) &&
           seen["state"] == "complete";
  });
}

json PageCommandTest::call(const shell::WebView& view, const std::string& command,
                           const std::string& args) {
  return run_posting(view,
                     "if (!window.__ORVANE_IPC__) { post({bridge: false}); return; }"
                     " window.__ORVANE_IPC__.invoke(" +
                         json(command).dump() + ", " + args +
                         ").then("
                         "   function () { post({ok: true}); },"
                         "   function (e) { post({ok: false, error: e}); });",
                     30s);
}

std::string PageCommandTest::log_bytes() const { return read_text(home_.data_dir() / "debug.log"); }

}  // namespace orvane::test
