/*
 * Runs the shell tests' application on real WebKit. SetUp loads the shell manifests into the
 * access control and lets a subclass adjust fields through prepare(); build_app() then builds and
 * starts the App from those fields, and TearDown closes its windows and cleans up. Windows made
 * through window() record each document title under their label in a mutex-guarded map. last_title
 * and wait_title read that map while wait() pumps the event loop, and report() routes a script's
 * result into the title. web_processes scans /proc for WebKit web processes that descend from this
 * process.
 */
#include "fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace orvane::shell::test {

void ShellTest::SetUp() {
  // These are set before prepare(), so a subclass can still change acl_ or the other fields before
  // build_app reads them.
  acl_.app_has_manifest = true;
  acl_.manifests = shell_manifests();
  prepare();
  build_app();
}

void ShellTest::TearDown() {
  if (!app_) return;
  // The windows outlive the test otherwise, and their hooks and events would reach this
  // fixture once it is gone.
  for (const Window& w : app().windows()) (void)w.close();
  wait([&] { return app().windows().empty(); }, std::chrono::seconds(10));
  // Releases what the process holds on the X server (hot keys) for the next test.
  app().cleanup();
}

void ShellTest::grant(std::vector<std::string> commands, std::vector<std::string> windows,
                      bool local, std::vector<std::string> remote_urls) {
  Grant g{std::move(windows), local, std::move(remote_urls)};
  // Each command gets its own copy of the grant appended, so granting a command twice leaves two
  // entries.
  for (auto& c : commands) acl_.grants.allowed[c].push_back(g);
}

void ShellTest::build_app() {
  AppContext context;
  context.identity = {"Shell Test", "1.2.3", "org.example.shell-test"};
  context.package = {"Shell Test", "1.2.3", "", "", "shell-test"};
  context.acl = acl_;
  // app_manifest_ replaces the flag that SetUp set on acl_, so a test's choice wins.
  context.acl.app_has_manifest = app_manifest_;
  context.pages = pages_.table();
  AppBuilder builder;
  for (auto& f : facilities_) builder.facility(f);
  builder.ephemeral_web_data(true);
  builder.compositing(compositing_);
  builder.monitor_source(monitor_source_);
  // handler_ is read on each command, so a test may set it after the build; with none set, every
  // command gets false.
  builder.command_handler([this](Command c) { return handler_ ? handler_(std::move(c)) : false; });
  auto built = builder.build(std::move(context));
  // A failed ASSERT here only returns from build_app; app_ then stays empty, and TearDown returns
  // early because of it.
  ASSERT_TRUE(built.has_value()) << built.error().message;
  app_.emplace(std::move(*built));
  auto started = app_->start([this](const AppHandle&, const RunEvent& e) { events_.push_back(e); });
  ASSERT_TRUE(started.has_value());
}

WindowBuilder ShellTest::window(const std::string& label, WindowUrl url) {
  WindowBuilder b(app(), label, std::move(url));
  // The callback takes the same mutex as last_title, since both touch titles_.
  b.on_document_title([this, label](const WebView&, const std::string& title) {
    std::lock_guard lock(titles_mutex_);
    titles_[label].push_back(title);
  });
  return b;
}

Window ShellTest::open(const std::string& label, WindowUrl url) {
  auto w = window(label, std::move(url)).build();
  EXPECT_TRUE(w.has_value()) << w.error().message;
  return *w;
}

std::string ShellTest::last_title(const std::string& label) {
  std::lock_guard lock(titles_mutex_);
  auto& list = titles_[label];
  // An unknown label has an empty list inserted and yields an empty string.
  return list.empty() ? std::string() : list.back();
}

bool ShellTest::wait_title(const std::string& label, const std::string& title,
                           std::chrono::milliseconds deadline) {
  return wait([&] { return last_title(label) == title; }, deadline);
}

void ShellTest::report(const Window& window, const std::string& expression) {
  // Wrapping the expression in Promise.resolve().then awaits a promise and catches a throw; either
  // way the outcome lands in document.title as a string, with "threw:" in front on a rejection.
  std::string script = "Promise.resolve().then(function () { return (" + expression +
                       "); }).then(function (v) { document.title = String(v); }, "
                       "function (e) { document.title = 'threw:' + String(e); });";
  ASSERT_TRUE(window.webview().eval(script).has_value());
}

std::vector<pid_t> web_processes() {
  std::map<pid_t, pid_t> parent;
  std::map<pid_t, std::string> name;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string dir = entry.path().filename();
    // Only directories with all-digit names are processes.
    if (dir.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name sits in parentheses and may itself hold ')', so the last ')' is the one
    // that closes it.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const pid_t pid = std::stoi(dir);
    name[pid] = line.substr(open + 1, close - open - 1);
    // After ")" come a space, the one-letter state and a space, so close + 4 lands on the parent
    // pid.
    parent[pid] = std::atoi(line.c_str() + close + 4);  // after ") S "
  }
  std::vector<pid_t> found;
  for (const auto& [pid, comm] : name) {
    // The kernel cuts command names to 15 characters, hence the cut-off prefix.
    if (comm.rfind("WebKitWebProces", 0) != 0) continue;
    // Walks up the parents until pid 1 or a pid not seen in the scan (which gives 0), keeping the
    // process once this process is found among its ancestors.
    for (pid_t up = parent[pid]; up > 1; up = parent[up]) {
      if (up == ::getpid()) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

}  // namespace orvane::shell::test
