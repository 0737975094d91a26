// The main window's downloads in a real web view: where the Save dialog says, or nowhere; the
// real dialog over its window, in the download folder, one at a time.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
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

using shell::testing::ShownSaveDialog;

// The real Save dialog blocks the main thread in a loop of its own, so a test looks at it and
// answers it from a thread of its own, through tasks that the dialog's loop runs, as a person
// at the screen would.

// What `look` answers on the main thread; none when the loop does not run it in time.
template <class T>
std::optional<T> on_main(const shell::AppHandle& app, std::function<T()> look) {
  auto answer = std::make_shared<std::promise<T>>();
  auto future = answer->get_future();
  if (!app.run_on_main_thread([answer, look] { answer->set_value(look()); })) return std::nullopt;
  if (future.wait_for(30s) != std::future_status::ready) return std::nullopt;
  return future.get();
}

// Looks again, shortly after each look, until `look` answers true on the main thread.
bool look_until(const shell::AppHandle& app, const std::function<bool()>& look,
                std::chrono::milliseconds deadline = 30s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (on_main<bool>(app, look).value_or(false)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Runs `person` on a thread of its own while the main thread turns its loop, to its end.
// The Save dialogs the person leaves open are cancelled, so that a test fails rather than hangs
// in a dialog's loop.
bool act(const shell::AppHandle& app, const std::function<void()>& person,
         const std::function<bool(const std::function<bool()>&)>& wait) {
  std::atomic<bool> done{false};
  std::thread thread([&] {
    person();
    (void)look_until(app, [&] {
      shell::testing::cancel_save_dialogs();
      return shell::testing::shown_save_dialogs(app).empty() && shell::testing::waiting_downloads(app) == 0;
    });
    done = true;
  });
  const bool ended = wait([&] { return done.load(); });
  thread.join();
  return ended;
}

// Where the Save dialog opens: the download folder that the user's folder settings name, else
// the home folder. Each case in a process of its own, as GLib reads those settings once.
struct FolderCase {
  const char* name;
  const char* settings;  // user-dirs.dirs, or none
  const char* made;      // the folder made under the home, or none
  const char* expected;  // the dialog's folder under the home
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class SaveDialogFolderTest : public MainWindowHooksTest, public testing::WithParamInterface<FolderCase> {
 protected:
  SaveDialogFolderTest() {
    const FolderCase& c = GetParam();
    if (c.settings) {
      fs::create_directories(home_.root() / "config");
      test::write_text(home_.root() / "config" / "user-dirs.dirs", c.settings);
    }
    if (c.made) fs::create_directories(home_.root() / c.made);
  }
};

TEST_P(SaveDialogFolderTest, TheRealSaveDialogOpensModalOverItsWindowInTheDownloadFolder) {
  const FolderCase& c = GetParam();
  const fs::path folder = *c.expected ? home_.root() / c.expected : home_.root();
  const auto view = open_main();
  ASSERT_TRUE(view.eval("location.href = '/report.txt';").has_value());
  std::vector<ShownSaveDialog> shown;  // the main thread's, read once the person is done
  bool seen = false;
  Status answered = fail("not answered");
  ASSERT_TRUE(act(handle(), [&] {
    // The dialog takes a moment to read the folder it is given.
    seen = look_until(handle(), [&] {
      shown = shell::testing::shown_save_dialogs(handle());
      return shown.size() == 1 && shown[0].folder == folder.string();
    });
    // Saved elsewhere, the file would land there.
    if (!seen) return;
    answered = on_main<Status>(handle(), [] { return shell::testing::answer_save_dialog("saved report.txt"); })
                   .value_or(fail("the loop ran nothing"));
    // The dialog checks the name before it goes.
    (void)look_until(handle(), [&] { return shell::testing::shown_save_dialogs(handle()).empty(); });
  }, [&](const auto& done) { return wait(done, 90s); }));
  EXPECT_TRUE(seen) << (shown.empty() ? "no dialog" : shown[0].folder);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].parent, "main");
  EXPECT_TRUE(shown[0].modal);
  EXPECT_EQ(shown[0].name, "report.txt");
  ASSERT_TRUE(answered.has_value()) << answered.error().message;
  EXPECT_TRUE(wait([&] { return test::read_text(folder / "saved report.txt") == "report contents"; }));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SaveDialogFolderTest,
    testing::Values(
        FolderCase{"TheNamedDownloadFolder", "XDG_DOWNLOAD_DIR=\"$HOME/Shop downloads\"\n", "Shop downloads",
                   "Shop downloads"},
        FolderCase{"TheHomeWhenNoneIsNamed", nullptr, nullptr, ""},
        FolderCase{"TheHomeWhenTheNamedOneIsMissing", "XDG_DOWNLOAD_DIR=\"$HOME/Gone\"\n", nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// As a page's cross-origin frame asked without any click: a download link clicked, then a
// frame on an attachment. One real dialog, then the other once the first is answered.
TEST_F(MainWindowHooksTest, TwoDownloadsAtOnceShowOneRealSaveDialogAfterTheOther) {
  const auto view = open_main();
  ASSERT_TRUE(view.eval("var a = document.createElement('a'); a.href = '/data.bin'; a.download = '';"
                        "document.body.appendChild(a); a.click();"
                        "var f = document.createElement('iframe'); f.src = '" + foreign_url("/report.txt") +
                        "'; document.body.appendChild(f);").has_value());
  struct Turn {
    bool seen = false;
    std::vector<ShownSaveDialog> shown;  // once the other download waited, or no longer did
    Status answered = fail("not answered");
  };
  std::vector<Turn> turns;
  turns.reserve(2);
  ASSERT_TRUE(act(handle(), [&] {
    for (const char* answer : {"first answer", "second answer"}) {
      Turn& turn = turns.emplace_back();
      const bool first = turns.size() == 1;
      turn.seen = look_until(handle(), [&] {
        turn.shown = shell::testing::shown_save_dialogs(handle());
        if (turn.shown.size() > 1) return true;  // stacked: seen enough
        return !turn.shown.empty() && (first || turn.shown[0].name != turns[0].shown[0].name) &&
               turn.shown[0].folder == home_.root().string() &&
               shell::testing::waiting_downloads(handle()) == (first ? 1u : 0u);
      });
      // Saved in another folder than the download folder, the file would land there.
      if (!turn.seen || turn.shown.size() != 1 || turn.shown[0].folder != home_.root().string()) return;
      turn.answered = on_main<Status>(handle(), [answer] { return shell::testing::answer_save_dialog(answer); })
                          .value_or(fail("the loop ran nothing"));
      // The dialog checks the name before it goes, and the next one comes only then.
      (void)look_until(handle(), [&] {
        const auto now = shell::testing::shown_save_dialogs(handle());
        return now.empty() || now[0].name != answer;
      });
    }
  }, [&](const auto& done) { return wait(done, 120s); }));
  std::map<std::string, std::string> saved;  // answer → the proposed name of its dialog
  for (size_t i = 0; i < turns.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(turns[i].seen);
    ASSERT_EQ(turns[i].shown.size(), 1u) << "dialogs stacked";
    EXPECT_EQ(turns[i].shown[0].parent, "main");
    EXPECT_EQ(turns[i].shown[0].folder, home_.root().string());
    ASSERT_TRUE(turns[i].answered.has_value()) << turns[i].answered.error().message;
    saved[i == 0 ? "first answer" : "second answer"] = turns[i].shown[0].name;
  }
  ASSERT_EQ(turns.size(), 2u);
  const std::map<std::string, std::string> contents = {{"data.bin", "binary contents"},
                                                       {"report.txt", "report contents"}};
  EXPECT_EQ(std::set<std::string>({saved["first answer"], saved["second answer"]}),
            std::set<std::string>({"data.bin", "report.txt"}));
  for (const auto& [answer, name] : saved) {
    SCOPED_TRACE(answer);
    EXPECT_TRUE(wait([&] { return contents.contains(name) && test::read_text(home_.root() / answer) == contents.at(name); }));
  }
}

// With the Save dialog open, the keys typed into the page's window reach the dialog, never the
// page (its focused download button would ask again); once it is answered the page has them.
TEST_F(MainWindowHooksTest, ThePageTakesNoKeysWhileItsSaveDialogIsOpen) {
  const auto view = open_main();
  ASSERT_TRUE(view.eval("window.keys = []; addEventListener('keydown', function (e) {"
                        " keys.push(e.key); note('keys ' + keys.join(',')); });").has_value());
  const std::string display = Display::x().display();
  const auto xdotool = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    (void)e2e::run_to_end(args, {{"DISPLAY", display}});
  };
  // Without a window manager a window takes keys only once it has the focus; a key that came
  // too early is typed again, until `done`.
  const auto type_into_page_until = [&](const std::string& key, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      for (const auto& w : Display::x().windows()) {
        if (w.title != "Shop") continue;
        // One command each: GTK ignores the synthetic events of a chained command.
        xdotool({"windowfocus", std::to_string(w.id)});
        xdotool({"key", key});
      }
      for (int i = 0; i < 10; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
      }
    }
    return false;
  };
  const auto page_keys = [&] {
    std::vector<std::string> seen;
    for (const auto& r : server_.requests())
      if (r.path() == "/observed" && r.body.rfind("keys ", 0) == 0) seen.push_back(r.body);
    return seen;
  };
  const auto page_saw = [&](const std::string& key) {
    for (const auto& keys : page_keys())
      if (keys.ends_with(key)) return true;
    return false;
  };
  const auto dialog_name = [&]() -> std::optional<std::string> {
    return on_main<std::optional<std::string>>(handle(), [&]() -> std::optional<std::string> {
      const auto shown = shell::testing::shown_save_dialogs(handle());
      if (shown.size() != 1) return std::nullopt;
      return shown[0].name;
    }).value_or(std::nullopt);
  };

  bool typed_before = false;
  bool dialog_took_key = false;
  bool typed_after = false;
  ASSERT_TRUE(act(handle(), [&] {
    typed_before = type_into_page_until("x", [&] { return page_saw("x"); });
    if (!typed_before) return;
    (void)view.eval("location.href = '/report.txt';");
    if (!look_until(handle(), [&] { return shell::testing::shown_save_dialogs(handle()).size() == 1; })) return;
    dialog_took_key = type_into_page_until("q", [&] {
      const auto name = dialog_name();
      return name && *name != "report.txt";
    });
    (void)on_main<Status>(handle(), [] { return shell::testing::answer_save_dialog(std::nullopt); });
    if (!look_until(handle(), [&] { return shell::testing::shown_save_dialogs(handle()).empty(); })) return;
    typed_after = type_into_page_until("z", [&] { return page_saw("z"); });
  }, [&](const auto& done) { return wait(done, 150s); }));
  ASSERT_TRUE(typed_before) << "the page takes no keys at all";
  EXPECT_TRUE(dialog_took_key) << "the key reached neither the dialog nor, as it should not, the page";
  EXPECT_TRUE(typed_after);
  // Each note holds every key the page saw before it, so the one of "z" would hold a "q".
  std::vector<std::string> with_q;
  for (const auto& keys : page_keys())
    if (keys.find('q') != std::string::npos) with_q.push_back(keys);
  EXPECT_EQ(with_q, std::vector<std::string>{});
}

}  // namespace
}  // namespace orvane::test
