// The main window's downloads in a real web view: where the Save dialog says, or nowhere.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "main_window_hooks_fixture.h"

namespace orvane::test {
namespace {

TEST_F(AnsweredSaveDialogTest, DownloadsGoWhereTheSaveDialogSaysAndACancelSavesNothing) {
  const fs::path existing = chosen_dir_ / "existing.txt";
  test::write_text(existing, "an older file that is longer than the download");
  const struct {
    const char* how;
    std::string script;
    std::optional<fs::path> answer;  // none: the user cancels
    std::string contents;
  } cases[] = {
      {"cancelled", "location.href = '/report.txt';", std::nullopt, ""},
      {"attachment over an existing file", "location.href = '/report.txt';", existing, "report contents"},
      {"octet-stream link", "var a = document.createElement('a'); a.href = '/data.bin';"
                            "document.body.appendChild(a); a.click();",
       chosen_dir_ / "data copy.bin", "binary contents"},
      {"cross-origin frame", "var f = document.createElement('iframe'); f.src = '" +
                                 foreign_url("/report.txt") + "'; document.body.appendChild(f);",
       chosen_dir_ / "from the frame.txt", "report contents"},
  };
  std::vector<std::string> asked;
  size_t next = 0;
  answer_save_ = [&](const std::string& name) -> std::optional<std::string> {
    asked.push_back(name);
    const auto& answer = cases[next++].answer;
    return answer ? std::optional(answer->string()) : std::nullopt;
  };
  const auto view = open_main();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const size_t before = next;
    ASSERT_TRUE(view.eval(c.script).has_value());
    ASSERT_TRUE(wait([&] { return next == before + 1; })) << "no Save dialog";
    if (c.answer) {
      EXPECT_TRUE(wait([&] { return test::read_text(*c.answer) == c.contents; }));
    }
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"report.txt", "report.txt", "data.bin", "report.txt"}));
  // The cancelled download left nothing, here or in the folders WebKit would have chosen.
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(home_.root())) {
    const auto relative = entry.path().lexically_relative(home_.root()).string();
    // Beside the log, GLib's and GStreamer's caches (XDG_CACHE_HOME is "cache").
    if (entry.is_regular_file() && entry.path().parent_path() != home_.data_dir() &&
        relative.rfind("cache/", 0) != 0)
      files.push_back(relative);
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"chosen/data copy.bin", "chosen/existing.txt",
                                             "chosen/from the frame.txt"}));
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(view.url()->pathname(), "/") << "the page stays";
}

// WebKit's own handling would save the download into the download folder, over a file of
// the same name; a view without a download hook (the customer display) saves nothing.
TEST_F(MainWindowHooksTest, AViewWithoutADownloadHookSavesNothingAndDeletesNothing) {
  fs::create_directories(home_.root() / "Downloads");
  for (const fs::path& kept : {home_.root() / "report.txt", home_.root() / "Downloads" / "report.txt"})
    test::write_text(kept, "kept");
  auto plain = shell::WindowBuilder(handle(), "plain", shell::WindowUrl::external(*Url::parse(server_.url("/"))))
                   .build();
  ASSERT_TRUE(plain.has_value());
  ASSERT_TRUE(wait([&] { return notes("frame from " + foreign_origin()) == 1; }));
  const auto view = plain->webview();
  ASSERT_TRUE(view.eval("var f = document.createElement('iframe'); f.src = '" + foreign_url("/report.txt") +
                        "'; document.body.appendChild(f);").has_value());
  ASSERT_TRUE(wait([&] { return count("/report.txt") == 1; }));
  ASSERT_TRUE(view.eval("location.href = '/report.txt';").has_value());
  ASSERT_TRUE(wait([&] { return count("/report.txt") == 2; }));

  // A download that does finish shows that the refused ones have been dealt with.
  std::optional<bool> finished;
  auto hooked = shell::WindowBuilder(handle(), "hooked", shell::WindowUrl::external(*Url::parse(server_.url("/data.bin"))))
                    .on_download([&](const shell::WebView&, shell::DownloadEvent& event) {
                      if (event.kind == shell::DownloadEvent::Kind::Finished) finished = event.success;
                      event.destination = (chosen_dir_ / "data.bin").string();
                      return true;
                    })
                    .build();
  ASSERT_TRUE(hooked.has_value());
  ASSERT_TRUE(wait([&] { return finished.has_value(); }));
  EXPECT_TRUE(*finished);
  EXPECT_EQ(test::read_text(home_.root() / "report.txt"), "kept");
  EXPECT_EQ(test::read_text(home_.root() / "Downloads" / "report.txt"), "kept");
  size_t reports = 0;
  for (const auto& entry : fs::recursive_directory_iterator(home_.root()))
    if (entry.path().filename().string().find("report") != std::string::npos) ++reports;
  EXPECT_EQ(reports, 2u);
}

// The real Save dialog, typed into as a person would: select the preset name, type a path,
// look at it for a moment (the name field completes as one types), press Return.
TEST_F(MainWindowHooksTest, TheRealSaveDialogSavesWhereThePersonTyped) {
  const auto view = open_main();
  const fs::path typed = chosen_dir_ / "typed-report.txt";
  ASSERT_TRUE(view.eval("location.href = '/report.txt';").has_value());
  std::atomic<bool> saved{false};
  const std::string display = Display::x().display();
  // Without a window manager the dialog takes keys only once it has the focus; keys that
  // came too early are typed again.
  std::thread person([&] {
    const auto xdotool = [&](std::vector<std::string> args) {
      args.insert(args.begin(), "/usr/bin/xdotool");
      (void)e2e::run_to_end(args, {{"DISPLAY", display}});
    };
    // A dialog that never takes the keys is cancelled in the end, so the test fails rather
    // than hangs.
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!saved) {
      for (const auto& w : Display::x().windows()) {
        if (w.title == "Shop" || w.title == "Orvane Terminal") continue;
        if (std::chrono::steady_clock::now() > give_up) {
          xdotool({"windowfocus", std::to_string(w.id)});
          xdotool({"key", "Escape"});
          continue;
        }
        // One command each: keys chained after "windowfocus" would be sent to the window as
        // synthetic events, which GTK ignores.
        xdotool({"windowfocus", std::to_string(w.id)});
        xdotool({"key", "ctrl+a"});
        xdotool({"type", typed.string()});
        std::this_thread::sleep_for(1s);
        xdotool({"key", "Return"});
      }
      for (int i = 0; i < 20 && !saved; ++i) std::this_thread::sleep_for(100ms);
    }
  });
  const bool landed = wait([&] { return test::read_text(typed) == "report contents"; }, 90s);
  saved = true;
  person.join();
  EXPECT_TRUE(landed);
}

}  // namespace
}  // namespace orvane::test
