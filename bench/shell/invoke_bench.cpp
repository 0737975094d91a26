// Round trip of one page command through the shell's channel (bridge, key check, grants,
// handler, reply on the main thread) against a bare WebKit script-message handler that
// answers at once. Prints the mean time per round trip of each.
//
// Needs an X display: uses $DISPLAY, or starts an Xvfb of its own.

#include <brotli/encode.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/app.h"
#include "shell/testing.h"

using namespace orvane;
using namespace orvane::shell;

namespace {

constexpr int kRounds = 2000;

pid_t start_xvfb() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int out = dup(fds[1]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::string fd = std::to_string(out);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  if (number.empty()) return -1;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return pid;
}

std::vector<unsigned char> compress(std::string_view data) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 64;
  std::vector<unsigned char> out(size);
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                        data.size(), reinterpret_cast<const uint8_t*>(data.data()), &size,
                        out.data());
  out.resize(size);
  return out;
}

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
  pid_t xvfb = std::getenv("DISPLAY") ? 0 : start_xvfb();
  if (xvfb < 0) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  std::string page = kPage;
  page.replace(page.find("ROUNDS"), 6, std::to_string(kRounds));
  auto data = compress(page);

  AppContext context;
  context.identity = {"Bench", "1.0.0", "org.example.shell-bench"};
  context.pages = EmbeddedPages({{"/bench.html", data}});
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
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  std::fflush(stdout);
  _exit(0);
}
