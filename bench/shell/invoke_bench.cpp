// Round trip of one page command through the shell's channel (bridge, key check, grants,
// handler, reply on the main thread) against a bare WebKit script-message handler that
// answers at once. Prints the mean time per round trip of each.
//
// Needs an X display: uses $DISPLAY, or starts an Xvfb of its own.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pages.h"
#include "shell/app.h"
#include "shell/testing.h"
#include "xvfb_server.h"

using namespace orvane;
using namespace orvane::shell;

namespace {

constexpr int kRounds = 2000;

// Runs `rounds` calls one after another and puts "<name>:<milliseconds>" in the title.
const char* kPage = R"HTML(<!doctype html><title>ready</title><script>
function timed(name, call) {
  var n = 0, start = performance.now();
  function next() {
    if (n++ === ROUNDS) { document.title = name + ':' + (performance.now() - start); return; }
    call().then(next);
  }
  next();
}
function viaChannel() { timed('channel', function () { return window.__ORVANE_IPC__.invoke('echo', {n: 1}); }); }
var waiting = {}, nextId = 0;
window.__bareReply = function (id) { var r = waiting[id]; delete waiting[id]; r(null); };
function viaBare() {
  timed('bare', function () {
    return new Promise(function (resolve) {
      var id = ++nextId; waiting[id] = resolve;
      window.webkit.messageHandlers.bare.postMessage(String(id));
    });
  });
}
</script>)HTML";

}  // namespace

int main() {
  pid_t xvfb = std::getenv("DISPLAY") ? 0 : test::start_xvfb();
  if (xvfb < 0) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  std::string page = kPage;
  page.replace(page.find("ROUNDS"), 6, std::to_string(kRounds));
  test::PageStore pages;
  pages.add("/bench.html", page);

  AppContext context;
  context.identity = {"Bench", "1.0.0", "org.example.shell-bench"};
  context.pages = pages.table();
  auto app = AppBuilder()
                 .ephemeral_web_data(true)
                 .command_handler([](Command c) {
                   c.responder().resolve();
                   return true;
                 })
                 .build(std::move(context));
  if (!app || !app->start()) return 1;

  std::string title;
  auto window = WindowBuilder(app->handle(), "bench", WindowUrl::app("bench.html"))
                    .on_document_title([&](const WebView&, const std::string& t) { title = t; })
                    .build();
  if (!window || !testing::install_bare_echo(*window)) return 1;
  (void)window->webview().navigate(*Url::parse("orvane://localhost/bench.html?ready"));
  auto wait_prefix = [&](const std::string& prefix) {
    return testing::pump_until([&] { return title.starts_with(prefix); }, std::chrono::minutes(5));
  };
  if (!wait_prefix("ready")) return 1;
  title.clear();
  for (const char* name : {"bare", "channel"}) {
    (void)window->webview().eval(std::string(name) == "bare" ? "viaBare();" : "viaChannel();");
    if (!wait_prefix(std::string(name) + ":")) return 1;
    double ms = std::stod(title.substr(std::string(name).size() + 1));
    std::printf("%-8s %d round trips, %.1f us each\n", name, kRounds, ms * 1000.0 / kRounds);
    title.clear();
  }
  test::stop_xvfb(xvfb);
  std::fflush(stdout);
  _exit(0);
}
