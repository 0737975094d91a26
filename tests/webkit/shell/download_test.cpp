// Downloads: main-frame responses the view does not show, a replaced destination that
// already exists, refused downloads, and the hooks asked about one download at a time.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>

#include "fixture.h"
#include "support/files.h"
#include "support/private_home.h"

namespace orvane::shell::test {
namespace {

namespace fs = std::filesystem;

class DownloadTest : public ShellTest {
 protected:
  void prepare() override {
    server_.route("/app", content("<!doctype html><title>app</title>"));
    server_.route("/attachment",
                  Reply{.status = 200,
                        .headers = {{"Content-Disposition", "attachment; filename=\"report.txt\""},
                                    {"Content-Type", "text/plain"}},
                        .body = "attached contents"});
    server_.route("/binary.bin", content("binary contents", "application/x-orvane-unknown"));
    server_.route("/numbered/*", [this](const RecordedRequest& r) {
      ++numbered_served_;
      const std::string n = r.path().substr(std::string_view("/numbered/").size());
      return Reply{.status = 200,
                   .headers = {{"Content-Disposition", "attachment; filename=\"n" + n + ".txt\""},
                               {"Content-Type", "text/plain"}},
                   .body = "contents " + n};
    });
  }

  // A window on the app's page, its downloads handed to `hook`.
  Window open_app(const std::string& label, DownloadHook hook) {
    auto w = window(label, WindowUrl::external(*Url::parse(server_.origin() + "/app")))
                 .on_download(std::move(hook))
                 .build();
    EXPECT_TRUE(w.has_value());
    EXPECT_TRUE(wait_title(label, "app"));
    return *w;
  }
  // The page asks for the download of /numbered/<n> through a download link it clicks; one
  // such click at a time, as the next one in the same task replaces it.
  static std::string click_numbered(int n) {
    return "var a = document.createElement('a'); a.href = '/numbered/" + std::to_string(n) +
           "'; a.download = ''; document.body.appendChild(a); a.click();";
  }
  // The page asks for the downloads of /numbered/<n> for each n in a row, a frame each.
  static std::string frame_numbered(const std::vector<int>& numbers) {
    std::string list;
    for (int n : numbers) list += (list.empty() ? "" : ",") + std::to_string(n);
    return "for (const n of [" + list + "]) { const f = document.createElement('iframe');"
           " f.src = '/numbered/' + n; document.body.appendChild(f); }";
  }
  // The regular files under the private home, but for GLib's and GStreamer's caches.
  std::vector<std::string> files_at_home() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(home_.root())) {
      const auto relative = entry.path().lexically_relative(home_.root()).string();
      if (entry.is_regular_file() && relative.rfind("cache/", 0) != 0) files.push_back(relative);
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // Where a download would go unasked: the proposed destination's folder.
  orvane::test::PrivateHome home_;
  orvane::test::TempDir dir_;
  std::atomic<int> numbered_served_{0};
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

// A hook blocks while its Save dialog is open; what WebKit asks meanwhile waits its turn, for
// the pages of every window alike.
TEST_F(DownloadTest, DownloadsAskedForAtOnceAreAskedOneAfterTheOther) {
  struct Case {
    const char* how;
    bool two_windows;
  };
  const Case cases[] = {{"one page asks for two: a link and a frame", false},
                        {"two windows ask for one each", true}};
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const fs::path chosen = dir_.path() / std::to_string(++row);
    fs::create_directories(chosen);
    std::vector<std::string> steps;
    int open = 0;
    int most_open = 0;
    std::map<std::string, bool> finished;  // by path: whether it succeeded
    const DownloadHook hook = [&](const WebView&, DownloadEvent& e) {
      if (e.kind == DownloadEvent::Kind::Finished) {
        finished[e.url.pathname()] = e.success;
        return true;
      }
      const std::string name = fs::path(e.destination).filename().string();
      steps.push_back("asked " + name);
      most_open = std::max(most_open, ++open);
      // Unanswered, as a person who has not yet looked, until the other one waits.
      if (steps.size() == 1) {
        EXPECT_TRUE(wait([&] { return testing::waiting_downloads(app()) == 1; }));
      }
      steps.push_back("answered " + name);
      --open;
      e.destination = (chosen / ("saved " + name)).string();
      return true;
    };
    const std::string label = "w" + std::to_string(row);
    const Window first = open_app(label + "a", hook);
    if (c.two_windows) {
      const Window second = open_app(label + "b", hook);
      ASSERT_TRUE(first.webview().eval(click_numbered(1)).has_value());
      ASSERT_TRUE(second.webview().eval(click_numbered(2)).has_value());
    } else {
      ASSERT_TRUE(first.webview().eval(click_numbered(1) + frame_numbered({2})).has_value());
    }
    ASSERT_TRUE(wait([&] { return finished.size() == 2; }));
    EXPECT_EQ(most_open, 1) << "a second question while the first was open";
    ASSERT_EQ(steps.size(), 4u);
    const std::string one = steps[0].substr(std::string("asked ").size());
    const std::string other = one == "n1.txt" ? "n2.txt" : "n1.txt";
    EXPECT_EQ(steps, (std::vector<std::string>{"asked " + one, "answered " + one, "asked " + other,
                                               "answered " + other}));
    EXPECT_EQ(finished, (std::map<std::string, bool>{{"/numbered/1", true}, {"/numbered/2", true}}));
    EXPECT_EQ(orvane::test::read_text(chosen / "saved n1.txt"), "contents 1");
    EXPECT_EQ(orvane::test::read_text(chosen / "saved n2.txt"), "contents 2");
  }
}

// Those that wait are asked in the order they came, each once the one before is answered.
TEST_F(DownloadTest, WaitingDownloadsAreAskedInTheOrderTheyCame) {
  std::vector<std::string> asked;
  int finished = 0;
  Window w = open_app("main", [&](const WebView&, DownloadEvent& e) {
    if (e.kind == DownloadEvent::Kind::Finished) {
      ++finished;
      return true;
    }
    asked.push_back(e.url.pathname());
    if (asked.size() == 1) {
      // Each comes after the one before waits.
      for (int n = 2; n <= 1 + static_cast<int>(kMaxWaitingDownloads); ++n) {
        EXPECT_TRUE(w.webview().eval(frame_numbered({n})).has_value());
        EXPECT_TRUE(wait([&] { return testing::waiting_downloads(app()) == static_cast<size_t>(n - 1); }));
      }
    }
    e.destination = (dir_.path() / fs::path(e.url.pathname()).filename()).string();
    return true;
  });
  ASSERT_TRUE(w.webview().eval(frame_numbered({1})).has_value());
  ASSERT_TRUE(wait([&] { return finished == 1 + static_cast<int>(kMaxWaitingDownloads); }));
  std::vector<std::string> expected;
  for (int n = 1; n <= 1 + static_cast<int>(kMaxWaitingDownloads); ++n) expected.push_back("/numbered/" + std::to_string(n));
  EXPECT_EQ(asked, expected);
}

// A page that asks for downloads in a loop gets one question and those that wait behind it;
// the rest are cancelled unasked and write nothing, there or where they were proposed.
TEST_F(DownloadTest, ALoopOfDownloadsStopsAtTheBound) {
  constexpr int kAsked = 20;
  constexpr int kKept = 1 + static_cast<int>(kMaxWaitingDownloads);
  std::vector<std::string> asked;
  int succeeded = 0;
  int failed = 0;
  const Window w = open_app("main", [&](const WebView&, DownloadEvent& e) {
    if (e.kind == DownloadEvent::Kind::Finished) {
      ++(e.success ? succeeded : failed);
      return true;
    }
    const std::string name = fs::path(e.destination).filename().string();
    asked.push_back(name);
    if (asked.size() == 1) {
      // Open until every download of the loop has been dealt with.
      EXPECT_TRUE(wait([&] {
        return numbered_served_ == kAsked && failed == kAsked - kKept &&
               testing::waiting_downloads(app()) == kMaxWaitingDownloads;
      }));
    }
    e.destination = (dir_.path() / name).string();
    return true;
  });
  std::vector<int> numbers;
  for (int n = 0; n < kAsked; ++n) numbers.push_back(n);
  ASSERT_TRUE(w.webview().eval(frame_numbered(numbers)).has_value());
  ASSERT_TRUE(wait([&] { return succeeded + failed == kAsked; }));
  EXPECT_EQ(asked.size(), static_cast<size_t>(kKept));
  EXPECT_EQ(succeeded, kKept);
  EXPECT_EQ(failed, kAsked - kKept);
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    written.push_back(entry.path().filename().string());
  std::sort(written.begin(), written.end());
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(written, asked);
  EXPECT_EQ(files_at_home(), std::vector<std::string>{});
}

// The window of a waiting download closes, or the application is asked to end, while another
// download's question is open: when its turn comes, it is cancelled unasked and writes nothing.
// (A destroyed window's hooks hear nothing more, so that one's end is not heard either.)
TEST_F(DownloadTest, AWaitingDownloadIsCancelledUnaskedWhenItsWindowIsGoneOrTheAppEnds) {
  struct Case {
    const char* how;
    bool close_window;  // else the application is asked to end
    std::map<std::string, bool> finished;  // by window: whether its download succeeded
  };
  const Case cases[] = {{"its window is closed", true, {{"a", true}}},
                        {"the application is asked to end", false, {{"a", true}, {"b", false}}}};
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string label = "w" + std::to_string(++row);
    std::vector<std::string> asked;
    std::map<std::string, bool> finished;
    const auto hook_of = [&](const std::string& window) -> DownloadHook {
      return [&, window](const WebView&, DownloadEvent& e) {
        if (e.kind == DownloadEvent::Kind::Finished) {
          finished[window] = e.success;
          return true;
        }
        asked.push_back(window);
        e.destination = (dir_.path() / (label + window)).string();
        return true;
      };
    };
    const Window waiting = open_app(label + "b", hook_of("b"));
    const Window first = open_app(label + "a", [&, hook = hook_of("a")](const WebView& v, DownloadEvent& e) {
      if (e.kind == DownloadEvent::Kind::Requested) {
        EXPECT_TRUE(waiting.webview().eval(click_numbered(row)).has_value());
        EXPECT_TRUE(wait([&] { return testing::waiting_downloads(app()) == 1; }));
        if (c.close_window) {
          EXPECT_TRUE(waiting.close().has_value());
          EXPECT_TRUE(wait([&] { return !app().window(label + "b"); }));
        } else {
          app().exit(0);
          EXPECT_TRUE(wait([&] {
            return std::any_of(events_.begin(), events_.end(), [](const RunEvent& r) {
              return r.kind == RunEventKind::ExitRequested;
            });
          }));
        }
      }
      return hook(v, e);
    });
    ASSERT_TRUE(first.webview().eval("location.href = '/attachment';").has_value());
    ASSERT_TRUE(wait([&] {
      return finished.size() == c.finished.size() && testing::waiting_downloads(app()) == 0;
    }));
    EXPECT_EQ(asked, std::vector<std::string>{"a"});
    EXPECT_EQ(finished, c.finished);
    EXPECT_EQ(orvane::test::read_text(dir_.path() / (label + "a")), "attached contents");
    EXPECT_FALSE(fs::exists(dir_.path() / (label + "b")));
    EXPECT_EQ(files_at_home(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace orvane::shell::test
