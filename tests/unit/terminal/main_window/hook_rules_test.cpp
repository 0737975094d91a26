// The rules behind the main window's navigation guard and download hook, case by case.

#include <gtest/gtest.h>

#include "host_test_env.h"
#include "terminal/main_window/navigation_guard.h"
#include "terminal/main_window/save_download.h"

namespace orvane {
namespace {

// Parsed once for all cases; the literal must parse.
const Url kServer = *Url::parse("http://pos.local:5199/");

// About addresses and the server's own origin, with the host in any case, pass. blob: addresses
// are judged by their inner origin, and data:, file: and blob:null carry the opaque origin "null".
// Each refusal logs one line with that origin, and an allowed target logs nothing.
TEST(MainWindowNavigationGuard, AllowsAboutAndTheServersOriginAndLogsEveryOtherOrigin) {
  const struct {
    const char* target;
    bool allowed;
    const char* logged;  // the origin in the log line of a refusal
  } cases[] = {
      {"about:blank", true, nullptr},
      {"about:srcdoc", true, nullptr},
      {"http://pos.local:5199/sale?x=1#y", true, nullptr},
      {"http://POS.Local:5199/customer-display#0123456789abcdef0123456789abcdef", true, nullptr},
      {"blob:http://pos.local:5199/0b1e5e4f-2a6b-4c1d-9b0e-7c3d2f1a0e9d", true, nullptr},
      {"http://pos.local/", false, "http://pos.local"},
      {"https://pos.local:5199/", false, "https://pos.local:5199"},
      {"http://pos.local:5200/", false, "http://pos.local:5200"},
      {"https://payments.example/frame", false, "https://payments.example"},
      {"data:text/html,<p>hi", false, "null"},
      {"file:///etc/passwd", false, "null"},
      {"blob:http://other.example/0b1e5e4f-2a6b-4c1d-9b0e-7c3d2f1a0e9d", false, "http://other.example"},
      {"blob:null/0b1e5e4f-2a6b-4c1d-9b0e-7c3d2f1a0e9d", false, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // Made inside the loop so that each case reads only the log lines written through its own
    // home.
    test::PrivateHome home;
    EXPECT_EQ(main_window_navigation_guard(kServer, *Url::parse(c.target)), c.allowed);
    const auto messages = home.log_messages();
    if (c.logged) {
      // Whole-vector equality demands exactly one line with this prefix and origin.
      EXPECT_EQ(messages, std::vector<std::string>{std::string("main window navigation refused: ") + c.logged});
    } else {
      EXPECT_TRUE(messages.empty());
    }
  }
}

// The last path component becomes the name. A trailing slash or "." steps back to "Downloads",
// while "..", the root, empty and "." give "download". Bytes that are not UTF-8 also give
// "download", but valid non-ASCII UTF-8 is kept.
TEST(DefaultDownloadName, IsTheLastComponentOrDownload) {
  const struct {
    std::string proposed;
    std::string name;
  } cases[] = {
      {"/home/till/Downloads/report-2024.pdf", "report-2024.pdf"},
      {"/home/till/Downloads/Quittung März.txt", "Quittung März.txt"},
      {"report.csv", "report.csv"},
      {"/home/till/Downloads/", "Downloads"},
      {"/home/till/Downloads/.", "Downloads"},
      {"/home/till/Downloads/..", "download"},
      {"/", "download"},
      {"", "download"},
      {".", "download"},
      {"/home/till/Downloads/bad\xff\xfe.bin", "download"},
  };
  // Each proposed path is printed when its row fails.
  for (const auto& c : cases) EXPECT_EQ(default_download_name(c.proposed), c.name) << c.proposed;
}

}  // namespace
}  // namespace orvane
