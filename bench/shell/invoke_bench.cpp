// Round trip of one page command through the shell's channel against bare WebKit message
// handlers on the same remote page, for a small payload and an 8 KiB one (a pairing record).
//
// The page comes from an HTTP server on 127.0.0.1 and calls "terminal_registration_set" with
// the program's own permission manifest and the terminal's remote capability for that
// origin, so every call pays the bridge, the key check, the size limit, the argument parse,
// the grant check, the handler (which reads its argument) and the reply. The bare handlers
// answer at once: "bare" by evaluating a script in the page, "bare_reply" through WebKit's
// message reply. Kinds run in batches, their order alternating, after a warm-up; each batch
// gives one time per round trip, and the figures are the median, minimum and maximum over
// the batches, and the ratios of the medians channel / each bare.
//
//   shell_invoke_bench [batches] [round trips per batch] [kind]   (defaults 20, 200, all)
//
// With a kind ("channel", "bare", "bare_reply"), only that one runs: for profiling.
//
// Needs an X display: uses $DISPLAY, or starts an Xvfb of its own.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/app_permissions.h"
#include "shell/app.h"
#include "shell/gtk/test_probe/bare_echo.h"
#include "shell/gtk/test_probe/testing.h"
#include "support/test_http_server.h"
#include "support/x_server.h"
#include "terminal/main_window/remote_capability.h"
#include "terminal/page_commands/dispatch.h"
#include "terminal/terminal_state.h"

using namespace orvane;
using namespace orvane::shell;

namespace {

// run(kind, payload, rounds) makes `rounds` calls one after another and puts
// "<kind>:<payload>:<milliseconds>" in the title. The large record is about 8 KiB of JSON
// text, as the pairing record the terminal stores.
const char* kPage = R"HTML(<!doctype html><title>loading</title><script>
function record(size) {
  var r = {terminal: 'terminal-0001', server: 'https://pos.example.com', certificate: ''};
  r.certificate = 'A'.repeat(size - JSON.stringify(r).length);
  return JSON.stringify(r);
}
var payloads = {small: {registration: record(96)}, large: {registration: record(8192)}};
var handlers = window.webkit.messageHandlers;
var waiting = {}, nextId = 0;
window.__bareReply = function (id) { var r = waiting[id]; delete waiting[id]; r(null); };
var callers = {
  channel: function (p) { return window.__ORVANE_IPC__.invoke('terminal_registration_set', p); },
  bare: function (p) {
    return new Promise(function (resolve) {
      var id = ++nextId; waiting[id] = resolve;
      handlers.bare.postMessage([id, p]);
    });
  },
  bare_reply: function (p) { return handlers.bare_reply.postMessage(p); }
};
function run(kind, payload, rounds) {
  var call = callers[kind], args = payloads[payload], n = 0, start = performance.now();
  function next() {
    if (n++ === rounds) {
      document.title = kind + ':' + payload + ':' + (performance.now() - start);
      return;
    }
    call(args).then(next, function (e) { document.title = 'failed:' + e; });
  }
  next();
}
document.title = window.__ORVANE_IPC__ ? 'ready' : 'no bridge';
</script>)HTML";

struct Figures {
  std::vector<double> us;  // per round trip, one per batch
  double median() const {
    auto v = us;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int batches = argc > 1 ? std::atoi(argv[1]) : 20;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
  if (batches < 1 || rounds < 1) {
    std::fprintf(stderr, "usage: shell_invoke_bench [batches] [round trips per batch] [kind]\n");
    return 2;
  }
  std::vector<std::string> kinds = {"bare", "bare_reply", "channel"};
  if (argc > 3) {
    if (std::find(kinds.begin(), kinds.end(), argv[3]) == kinds.end()) {
      std::fprintf(stderr, "unknown kind %s\n", argv[3]);
      return 2;
    }
    kinds = {argv[3]};
  }
  std::optional<orvane::test::TestXServer> xvfb;
  if (!orvane::test::own_display_unless_set(xvfb)) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  orvane::test::TestHttpServer server;
  server.route("/bench.html",
               orvane::test::Reply{
                   .status = 200, .headers = {{"Content-Type", "text/html"}}, .body = kPage});
  const Url page_url = *Url::parse(server.url("/bench.html"));

  auto acl = build_access_control(program_page_command_names());
  if (!acl) {
    std::fprintf(stderr, "%s\n", acl.error().message.c_str());
    return 1;
  }
  AppContext context;
  context.identity = {"Bench", "1.0.0", "org.example.shell-bench"};
  context.acl = std::move(*acl);
  auto app = AppBuilder()
                 .ephemeral_web_data(true)
                 .command_handler([](Command c) {
                   // The terminal's handler reads its argument before anything else.
                   auto record = c.optional_string_arg("registration");
                   c.responder().reply(record ? Status() : Status(std::unexpected(record.error())));
                   return true;
                 })
                 .build(std::move(context));
  if (!app || !app->start()) return 1;
  TerminalState state;
  add_remote_capability_once(app->handle(), state, page_url);

  std::string title;
  auto window =
      WindowBuilder(app->handle(), "main", WindowUrl::external(*Url::parse(server.url("/"))))
          .on_document_title([&](const WebView&, const std::string& t) { title = t; })
          .build();
  if (!window || !bench::install_bare_echo(*window)) return 1;
  (void)window->webview().navigate(page_url);
  auto wait_for = [&](const std::function<bool()>& done) {
    return testing::pump_until(done, std::chrono::minutes(5));
  };
  if (!wait_for([&] { return title == "ready" || title == "no bridge"; }) || title != "ready") {
    std::fprintf(stderr, "the page got no bridge (title \"%s\")\n", title.c_str());
    return 1;
  }

  const std::vector<std::string> sizes = {"small", "large"};
  std::map<std::string, Figures> figures;
  auto batch = [&](const std::string& kind, const std::string& size, int n) -> double {
    title.clear();
    (void)window->webview().eval("run('" + kind + "', '" + size + "', " + std::to_string(n) + ");");
    const std::string prefix = kind + ":" + size + ":";
    if (!wait_for([&] { return title.starts_with(prefix) || title.starts_with("failed:"); }) ||
        !title.starts_with(prefix)) {
      std::fprintf(stderr, "%s %s: %s\n", kind.c_str(), size.c_str(), title.c_str());
      std::exit(1);
    }
    return std::stod(title.substr(prefix.size())) * 1000.0 / n;
  };
  // Warm-up: the JIT, the caches and the allocators of both processes.
  for (int i = 0; i < 3; ++i)
    for (const auto& size : sizes)
      for (const auto& kind : kinds) (void)batch(kind, size, rounds);
  for (int b = 0; b < batches; ++b) {
    for (const auto& size : sizes) {
      std::vector<std::string> order = kinds;
      // Each kind goes first, in the middle and last in turn.
      std::rotate(order.begin(), order.begin() + b % order.size(), order.end());
      if (b / order.size() % 2) std::reverse(order.begin(), order.end());
      for (const auto& kind : order)
        figures[kind + " " + size].us.push_back(batch(kind, size, rounds));
    }
  }

  std::printf("%d batches of %d round trips each, microseconds per round trip\n", batches, rounds);
  std::printf("%-18s %9s %9s %9s %4s\n", "", "median", "min", "max", "n");
  for (const auto& size : sizes) {
    for (const auto& kind : kinds) {
      const Figures& f = figures[kind + " " + size];
      auto [lo, hi] = std::minmax_element(f.us.begin(), f.us.end());
      std::printf("%-18s %9.1f %9.1f %9.1f %4zu\n", (kind + " " + size).c_str(), f.median(), *lo,
                  *hi, f.us.size());
    }
    if (kinds.size() < 3) continue;
    const double bare = figures["bare " + size].median();
    const double reply = figures["bare_reply " + size].median();
    const double channel = figures["channel " + size].median();
    std::printf("ratio %s: channel / bare %.2f, channel / bare_reply %.2f\n", size.c_str(),
                channel / bare, channel / reply);
  }
  server.stop();
  xvfb.reset();
  std::fflush(stdout);
  _exit(0);
}
