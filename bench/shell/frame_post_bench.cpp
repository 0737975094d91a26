// A frame without the bridge key posts 100 MB to the command channel while the page runs
// command round trips: prints the longest and the mean round trip with and without that post
// (plain text, and JSON text that would take long to parse), and the shell process's peak
// memory.
//
// Needs an X display: uses $DISPLAY, or starts an Xvfb of its own.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "pages.h"
#include "shell/app.h"
#include "shell/gtk/test_probe/testing.h"
#include "support/x_server.h"

using namespace orvane;
using namespace orvane::shell;

namespace {

constexpr int kRounds = 400;

// run(post) times kRounds calls one after another; with `post` ("text" or "json"), the frame
// posts that 100 MB after the 50th. The title becomes "<max ms>,<mean ms>".
const char* kPage = R"HTML(<!doctype html><title>loading</title><script>
var frameReady = false;
window.addEventListener('message', function (e) { if (e.data === 'ready') { frameReady = true; document.title = 'ready'; } });
function run(post) {
  var n = 0, max = 0, total = 0;
  function one() {
    var t0 = performance.now();
    window.__ORVANE_IPC__.invoke('echo', {}).then(function () {
      var dt = performance.now() - t0;
      total += dt; if (dt > max) max = dt;
      if (++n === ROUNDS) { document.title = max.toFixed(1) + ',' + (total / ROUNDS).toFixed(3); return; }
      if (post && n === 50) document.getElementById('f').contentWindow.postMessage(post, '*');
      one();
    });
  }
  one();
}
</script><iframe id=f src="frame.html"></iframe>)HTML";

// The text is made before the timing starts: only its trip to the shell is measured.
const char* kFrame = R"HTML(<!doctype html><script>
var posts = {
  text: 'x'.repeat(100 * 1024 * 1024),
  json: '[' + '0,'.repeat(50 * 1024 * 1024 - 1) + '0]'
};
window.addEventListener('message', function (e) {
  if (posts[e.data]) window.webkit.messageHandlers.orvane.postMessage(posts[e.data]);
});
parent.postMessage('ready', '*');
</script>)HTML";

}  // namespace

int main() {
  std::optional<orvane::test::TestXServer> xvfb;
  if (!orvane::test::own_display_unless_set(xvfb)) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  std::string page = kPage;
  for (auto at = page.find("ROUNDS"); at != std::string::npos; at = page.find("ROUNDS"))
    page.replace(at, 6, std::to_string(kRounds));
  shell::test::PageStore pages;
  pages.add("/bench.html", page);
  pages.add("/frame.html", kFrame);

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
  if (!window) return 1;
  auto wait_for = [&](const std::function<bool()>& done) {
    return testing::pump_until(done, std::chrono::minutes(5));
  };
  if (!wait_for([&] { return title == "ready"; })) return 1;
  for (std::string post : {"", "text", "json", "", "text", "json"}) {
    title.clear();
    (void)window->webview().eval("run(" + (post.empty() ? std::string("null") : "'" + post + "'") +
                                 ");");
    if (!wait_for([&] { return title.find(',') != std::string::npos; })) return 1;
    auto comma = title.find(',');
    std::printf("%-26s %d round trips: longest %8s ms, mean %s ms\n",
                post.empty() ? "quiet" : ("with a 100 MB " + post + " post").c_str(), kRounds,
                title.substr(0, comma).c_str(), title.substr(comma + 1).c_str());
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory of the shell process: %ld MB\n", usage.ru_maxrss / 1024);
  xvfb.reset();
  std::fflush(stdout);
  _exit(0);
}
