// Downloads: main-frame responses the view does not show, a replaced destination that
// already exists, and refused downloads.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "support/files.h"

namespace orvane::shell::test {
namespace {

class DownloadTest : public ShellTest {
 protected:
  void prepare() override {
    server_.http().Get("/app", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<!doctype html><title>app</title>", "text/html");
    });
    server_.http().Get("/attachment", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"report.txt\"");
      res.set_content("attached contents", "text/plain");
    });
    server_.http().Get("/binary.bin", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("binary contents", "application/x-orvane-unknown");
    });
  }

  orvane::test::TempDir dir_;
};

TEST_F(DownloadTest, TheHookReplacesTheDestinationAndAnExistingFileIsOverwritten) {
  struct Case {
    const char* path;
    const char* proposed_name;
    const char* contents;
  };
  const Case cases[] = {{"/attachment", "report.txt", "attached contents"},
                        {"/binary.bin", "binary.bin", "binary contents"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto target = dir_.path() / (std::string("chosen-") + c.proposed_name);
    std::ofstream(target) << "old contents that are longer than the new ones";
    std::vector<DownloadEvent> events;
    auto w = window(std::string("main") + c.proposed_name,
                    WindowUrl::external(*Url::parse(server_.origin() + "/app")))
                 .on_download([&](const WebView&, DownloadEvent& e) {
                   events.push_back(e);
                   if (e.kind == DownloadEvent::Kind::Requested) e.destination = target.string();
                   return true;
                 })
                 .build();
    ASSERT_TRUE(w.has_value());
    ASSERT_TRUE(wait_title(w->label(), "app"));
    ASSERT_TRUE(w->webview().eval(std::string("location.href = '") + c.path + "';").has_value());
    ASSERT_TRUE(wait(
        [&] { return !events.empty() && events.back().kind == DownloadEvent::Kind::Finished; }));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].url.pathname(), c.path);
    EXPECT_EQ(std::filesystem::path(events[0].destination).filename(), c.proposed_name);
    EXPECT_TRUE(events[1].success);
    EXPECT_EQ(events[1].path, target.string());
    EXPECT_EQ(orvane::test::read_text(target), c.contents);
  }
}

TEST_F(DownloadTest, ARefusedDownloadWritesNothing) {
  std::vector<DownloadEvent> events;
  auto w = window("main", WindowUrl::external(*Url::parse(server_.origin() + "/app")))
               .on_download([&](const WebView&, DownloadEvent& e) {
                 events.push_back(e);
                 e.destination = (dir_.path() / "never.txt").string();
                 return false;
               })
               .build();
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE(wait_title("main", "app"));
  ASSERT_TRUE(w->webview().eval("location.href = '/attachment';").has_value());
  ASSERT_TRUE(
      wait([&] { return !events.empty() && events.back().kind == DownloadEvent::Kind::Finished; }));
  EXPECT_FALSE(events.back().success);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "never.txt"));
  EXPECT_EQ(w->webview().url()->pathname(), "/app") << "the page stays";
}

}  // namespace
}  // namespace orvane::shell::test
