// A web process that ends never leaves a dead till: the window whose page it drew loads that
// page again, with the terminal's global, bridge and hooks, while the print host, the pairing
// and the connection monitor go on untouched; a page that ends its web process on every load
// is reloaded at a bounded pace, and the terminal still ends as it should.

#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <thread>

#include "pairing.h"
#include "terminal_test.h"

namespace e2e {
namespace {

using nlohmann::json;

const std::string kHexA = "0123456789abcdef0123456789abcdef";
const std::string kHexB = "FEDCBA9876543210FEDCBA9876543210";
const std::string kEndedMain = "web process of window main ended (crashed); loading its page again";

class WebProcessEnd : public TerminalTest {
 protected:
  // The web processes of the program now.
  std::vector<pid_t> web_processes() {
    std::vector<pid_t> found;
    for (pid_t pid : program_processes())
      if (command_line(pid).find("WebKitWebProcess") != std::string::npos) found.push_back(pid);
    return found;
  }
  // The arrival times (µs, monotonic) of the requests whose target starts with `prefix`.
  std::vector<int64_t> arrivals(FakeShop& shop, const std::string& prefix) {
    std::vector<int64_t> at;
    for (const auto& r : shop.requests())
      if (r["method"] == "GET" && r["target"].get<std::string>().rfind(prefix, 0) == 0)
        at.push_back(r["at"].get<int64_t>());
    return at;
  }
  // The reports that the fixture page posts on each load, in order.
  std::vector<json> loads(FakeShop& shop) {
    std::vector<json> found;
    for (const auto& seen : shop.observed())
      if (seen.is_object() && seen.contains("global")) found.push_back(seen);
    return found;
  }
  // Has the till page call `command`; answers the outcome it reported, or null.
  json call(FakeShop& shop, const std::string& command, const json& args, std::chrono::milliseconds timeout = 60s) {
    const int id = ++calls_;
    shop.queue({{"id", id}, {"command", command}, {"args", args}});
    json outcome;
    wait_until([&] {
      for (auto& seen : shop.observed())
        if (seen.is_object() && seen.value("call", 0) == id) outcome = seen;
      return !outcome.is_null();
    }, timeout, kLookEvery);
    return outcome;
  }
  // The program ends with 0 once the till page asks, and leaves no process behind.
  void exit_from_the_till(FakeShop& shop, std::chrono::milliseconds timeout = 60s) {
    shop.queue({{"id", ++calls_}, {"command", "terminal_exit"}, {"args", json::object()}});
    EXPECT_EQ(terminal_.wait_exit(timeout), std::optional<int>(0));
    EXPECT_TRUE(sandbox_.log_has("terminal_exit: the user exited from the Home screen"));
    EXPECT_TRUE(wait_until([&] { return program_processes().empty(); }, 30s, kLookEvery))
        << "left behind: " << program_processes().size() << " processes";
  }

  int calls_ = 0;
};

TEST_F(WebProcessEnd, AKilledMainWindowLoadsItsPageAgainAndThePrintHostGoesOn) {
  FakeShop shop;
  write_file(sandbox_.server_txt(), shop.origin() + "/till");
  pair_with(sandbox_, shop);
  start();
  ASSERT_TRUE(wait_until([&] { return loads(shop).size() == 1; }, 60s, kLookEvery));
  ASSERT_TRUE(wait_until([&] { return fs::exists(host_run_file(sandbox_, 1, "stdin")); }, 60s, kLookEvery));
  const pid_t host = host_pid(sandbox_, 1);
  // The window's title comes from the page once the program has seen the page commit; a web
  // process killed before that leaves the program no page but the first address to load.
  ASSERT_TRUE(wait_window(kShopTitle));
  const auto before = arrivals(shop, "/till").size();

  // The main window is the program's only window, so every web process is its.
  const auto killed = web_processes();
  ASSERT_FALSE(killed.empty());
  for (pid_t pid : killed) ::kill(pid, SIGKILL);

  ASSERT_TRUE(wait_until([&] { return arrivals(shop, "/till").size() > before; }, 30s, kLookEvery))
      << "the page was never asked for again";
  ASSERT_TRUE(wait_until([&] { return loads(shop).size() == 2; }, 30s, kLookEvery));
  const json again = loads(shop)[1];
  EXPECT_EQ(again["origin"], shop.origin());
  EXPECT_EQ(again["global"]["registration"], kPairingRecord) << "the init script ran again";
  EXPECT_EQ(again["href"], loads(shop)[0]["href"]) << "the page as it was";
  EXPECT_EQ(sandbox_.log_lines(kEndedMain), 1) << sandbox_.debug_log();

  // A page command of the reloaded page succeeds: the pairing it sends is the one the print
  // host runs with, so the host from before goes on.
  EXPECT_EQ(call(shop, "terminal_registration_set", {{"registration", kPairingRecord}}).value("ok", false), true);
  EXPECT_TRUE(process_alive(host));
  EXPECT_FALSE(fs::exists(host_run_file(sandbox_, 2, "pid")));
  EXPECT_FALSE(sandbox_.log_has("host: print host stopped"));
  EXPECT_TRUE(fs::exists(sandbox_.registration_dat()));
  exit_from_the_till(shop);
}

// The resident memory of a process, in MiB (0 when it cannot be read).
std::size_t resident_mib(pid_t pid) {
  std::istringstream status(read_text("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) / 1024;
  return 0;
}

// A broken server that streams a body without end, fetched and given up by the page every
// 2 s: WebKit ends its network process at its limit, long before the machine runs short, and
// the till's page loads again as after a crash.
TEST_F(WebProcessEnd, AnEndlessBodyEndsTheNetworkProcessAtItsLimitAndTheSpaComesBack) {
  FakeShop shop;
  write_file(sandbox_.server_txt(), shop.origin() + "/till");
  start();
  ASSERT_TRUE(wait_until([&] { return loads(shop).size() == 1; }, 60s, kLookEvery));
  const std::string ended = "network process of window main ended; loading its page again";

  shop.queue({{"flood", "/endless"}});
  std::size_t peak = 0;
  std::string peak_of;
  const bool back = wait_until([&] {
    for (pid_t pid : program_processes()) {
      const std::size_t mib = resident_mib(pid);
      if (mib > peak) {
        peak = mib;
        peak_of = command_line(pid);
      }
    }
    return loads(shop).size() >= 2 && sandbox_.log_lines(ended) >= 1;
  }, 120s, std::chrono::milliseconds(50));
  std::cout << "largest process during the flood: " << peak << " MiB (" << peak_of << ")\n";
  EXPECT_TRUE(back) << sandbox_.debug_log();
  // The network process's limit is 512 MiB. WebKit looks twice a second and tries to give
  // memory back first, while the body goes on arriving at up to 500 MB a second; without the
  // limit the process grew past 17 GB.
  EXPECT_LT(peak, 1536u) << peak_of;
  EXPECT_EQ(sandbox_.log_lines(ended), 1) << sandbox_.debug_log();
  exit_from_the_till(shop);
}

// Has the "/popups" page of the shop call window.open(url).
void open_popup(const FakeShop& shop, const std::string& url) {
  httplib::Client client("127.0.0.1", shop.port());
  const auto res = client.Get("/control/popups/open", {{"url", url}}, httplib::Headers{});
  ASSERT_TRUE(res && res->status == 204) << "queueing " << url;
}

// The customer display page's reports of `event` for `href`.
std::size_t display_reports(FakeShop& shop, const std::string& event, const std::string& href) {
  std::size_t found = 0;
  for (const auto& seen : shop.observed())
    if (seen.is_object() && seen.value("page", "") == "customer-display" && seen.value("event", "") == event &&
        seen.value("href", "") == href)
      ++found;
  return found;
}

TEST_F(WebProcessEnd, AKilledCustomerDisplayLoadsItsAddressAgainAndStillFollowsTheSpa) {
  FakeShop shop;
  write_file(sandbox_.server_txt(), shop.origin() + "/popups");
  start();
  const auto spa_reports = [&] {
    std::size_t found = 0;
    for (const auto& seen : shop.observed())
      if (seen.is_object() && seen.value("page", "") == "popups") ++found;
    return found;
  };
  ASSERT_TRUE(wait_until([&] { return spa_reports() == 1; }, 60s, kLookEvery));
  const auto of_main = web_processes();

  const std::string first = shop.origin() + "/customer-display#" + kHexA;
  open_popup(shop, first);
  ASSERT_TRUE(wait_until([&] { return display_reports(shop, "load", first) == 1; }, 60s, kLookEvery));
  std::vector<pid_t> of_display;
  for (pid_t pid : web_processes())
    if (std::find(of_main.begin(), of_main.end(), pid) == of_main.end()) of_display.push_back(pid);
  ASSERT_FALSE(of_display.empty()) << "the display drew in the main window's web process";
  for (pid_t pid : of_display) ::kill(pid, SIGKILL);

  ASSERT_TRUE(wait_until([&] { return display_reports(shop, "load", first) == 2; }, 30s, kLookEvery))
      << shop.observed().dump();
  EXPECT_EQ(sandbox_.log_lines("web process of window customer-display ended (crashed); loading its page again"), 1)
      << sandbox_.debug_log();
  EXPECT_EQ(sandbox_.log_lines("web process of window main"), 0);
  EXPECT_EQ(spa_reports(), 1u) << "the main window went on as it was";
  for (pid_t pid : of_main) EXPECT_TRUE(process_alive(pid));

  // The reloaded display still follows the SPA's popups, in the same window.
  const std::string second = shop.origin() + "/customer-display#" + kHexB;
  open_popup(shop, second);
  EXPECT_TRUE(wait_until([&] { return display_reports(shop, "hashchange", second) == 1; }, 30s, kLookEvery))
      << shop.observed().dump();
  EXPECT_EQ(x_.count("Orvane"), 1);

  ASSERT_TRUE(wait_window("Popup Shop"));
  x_.request_close(*x_.find("Popup Shop"));
  EXPECT_EQ(terminal_.wait_exit(60s), std::optional<int>(0));
}

// A third-party frame of the SPA that goes to its own server, which answers with a redirect
// to a file: WebKitGTK's web process crashes, and nothing could refuse that step first.
TEST_F(WebProcessEnd, AFrameRedirectedToAFileCrashesThePageAndTheSpaRunsAgain) {
  FakeShop shop;
  FakeShop frames;
  write_file(sandbox_.server_txt(), shop.origin() + "/till?beat");
  start();
  std::string load;
  const auto beats_of = [&](const std::string& token) {
    int beats = 0;
    for (const auto& seen : shop.observed())
      if (seen.is_object() && seen.contains("beat") && (token.empty() || seen["load"] == token)) {
        ++beats;
        if (load.empty()) load = seen["load"];
      }
    return beats;
  };
  ASSERT_TRUE(wait_until([&] { return beats_of("") > 0; }, 60s, kLookEvery));
  const std::string first_load = load;

  shop.queue({{"iframe", frames.origin() + "/frame-to-file"}});
  ASSERT_TRUE(wait_log(kEndedMain, 30s)) << "the frame did not crash the page";
  EXPECT_GE(frames.count("GET", "/to-file"), 1);
  // The heartbeat goes on, from a new load of the page.
  std::string next_load;
  ASSERT_TRUE(wait_until([&] {
    for (const auto& seen : shop.observed())
      if (seen.is_object() && seen.contains("beat") && seen["load"] != first_load) next_load = seen["load"];
    return !next_load.empty() && beats_of(next_load) >= 4;
  }, 30s, kLookEvery));
  EXPECT_EQ(sandbox_.log_lines("web process of window main ended"), 1);
  exit_from_the_till(shop);
}

// Each load of this page ends its web process a moment later, for ever: three reloads at
// once, then one a minute; the program stays up, and terminal_exit still ends it.
TEST_F(WebProcessEnd, APageThatCrashesOnEveryLoadIsReloadedAtABoundedPace) {
  FakeShop shop;
  FakeShop frames;
  const std::string page = "/till?frame=" + frames.origin() + "/frame-to-file";
  write_file(sandbox_.server_txt(), shop.origin() + page);
  start();
  ASSERT_TRUE(wait_until([&] { return !arrivals(shop, page).empty(); }, 60s, kLookEvery));
  const int64_t first = arrivals(shop, page)[0];
  constexpr int64_t kWatched = 150'000'000;  // µs
  EXPECT_FALSE(wait_until([&] { return !terminal_.running(); }, 150s, kLookEvery)) << "the program ended";

  std::vector<int64_t> reloads;
  for (int64_t at : arrivals(shop, page))
    if (at > first && at <= first + kWatched) reloads.push_back(at);
  EXPECT_GE(reloads.size(), 4u) << "three at once and one a minute later at least";
  EXPECT_LE(reloads.size(), 5u) << "three at once and one a minute after that";
  // No four reloads within a minute; a reload's request may reach the server a little late,
  // hence the margin.
  constexpr int64_t kMinute = 60'000'000, kMargin = 2'000'000;
  for (std::size_t i = 3; i < reloads.size(); ++i)
    EXPECT_GE(reloads[i] - reloads[i - 3], kMinute - kMargin) << "reload " << i;
  EXPECT_GE(sandbox_.log_lines("web process of window main ended (crashed); loading its page again"),
            static_cast<int>(reloads.size()));
  EXPECT_GE(sandbox_.log_lines("; loading its page again in "), 1) << sandbox_.debug_log();

  exit_from_the_till(shop, 120s);
}

}  // namespace
}  // namespace e2e
