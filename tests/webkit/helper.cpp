// A program built on the shell that the tests start as a child process, for what must
// happen in a process of its own: a restart, a second X client holding a hot key, what
// reaches standard error, and what a page sees of the environment the process started with.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "base/url.h"
#include "pages.h"
#include "shell/app.h"
#include "shell/dialogs.h"
#include "shell/shortcut.h"
#include "support/files.h"

using namespace orvane;
using namespace orvane::shell;

namespace {

AppContext context() {
  static shell::test::PageStore store = [] {
    shell::test::PageStore s;
    s.add("/page.html",
          "<!doctype html><title>page</title><script>console.error('noise');</script>");
    return s;
  }();
  AppContext c;
  c.identity = {"Helper", "1.0.0", "org.example.shell-helper"};
  c.pages = store.table();
  return c;
}

void append(const std::string& path, const std::string& line) {
  std::ofstream(path, std::ios::app) << line << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  const std::string mode = argv[1];
  auto shortcuts = make_global_shortcut_facility();
  auto dialogs = make_dialog_facility();
  AppBuilder builder;
  builder.facility(dialogs).facility(shortcuts).ephemeral_web_data(true);

  RunEventCallback on_event = [](const AppHandle&, const RunEvent&) {};

  if (mode == "grab") {
    // Holds Ctrl+Shift+S until it is killed.
    builder.setup([shortcuts](const AppHandle&) -> Status {
      auto s = shortcuts->register_shortcut("Ctrl+Shift+S", {});
      std::cout << (s ? std::string("ready") : "taken: " + s.error().message) << std::endl;
      return {};
    });
  } else if (mode == "restart" && argc >= 3) {
    // First start: restart at once; the new start records its arguments and whether it
    // could take the hot key the first start held.
    const std::string marker = argv[2];
    std::string args;
    for (int i = 3; i < argc; ++i) args += std::string(" ") + argv[i];
    const bool second = !orvane::test::read_text(marker).empty();
    builder.setup([=](const AppHandle& app) -> Status {
      auto s = shortcuts->register_shortcut("Ctrl+Shift+S", {});
      if (!second) {
        append(marker, std::string("first") + (s ? " grabbed" : " not-grabbed"));
        app.restart();
      } else {
        append(marker, std::string("second") + args + (s ? " grabbed" : " not-grabbed"));
        app.exit(0);
      }
      return {};
    });
    on_event = [marker](const AppHandle&, const RunEvent& e) {
      if (e.kind == RunEventKind::Exit) append(marker, e.restart ? "exit restart" : "exit");
    };
  } else if (mode == "noise") {
    // A page that logs, a dialog without a parent, then an exit while it is open.
    builder.setup([dialogs](const AppHandle& app) -> Status {
      auto w = WindowBuilder(app, "main", WindowUrl::app("page.html")).build();
      if (!w) return std::unexpected(w.error());
      std::thread([app, dialogs] {
        (void)app.run_on_main_thread([dialogs] { (void)dialogs->warning("t", "x", "a", "b"); });
        (void)app.run_on_main_thread([app] { app.exit(3); });
      }).detach();
      return {};
    });
  } else if (mode == "title" && argc >= 3) {
    // Opens the address and prints the first page title that starts with "seen ".
    auto url = Url::parse(argv[2]);
    if (!url) return 64;
    builder.setup([url = *url](const AppHandle& app) -> Status {
      auto w = WindowBuilder(app, "main", WindowUrl::external(url))
                   .on_document_title([app](const WebView&, const std::string& title) {
                     if (title.rfind("seen ", 0) != 0) return;
                     std::cout << title << std::endl;
                     app.exit(0);
                   })
                   .build();
      if (!w) return std::unexpected(w.error());
      return {};
    });
  } else {
    return 64;
  }

  auto app = builder.build(context());
  if (!app) {
    std::cerr << "build failed: " << app.error().message << std::endl;
    return 101;
  }
  app->run(on_event);
}
