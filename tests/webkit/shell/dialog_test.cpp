// The dialog facility: a warning answered with the keyboard, exit with dialogs stacked,
// and a Save dialog handed in.

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "fixture.h"
#include "shell/dialogs.h"

namespace orvane::shell::test {
namespace {

class DialogTest : public ShellTest {
 protected:
  void prepare() override { facilities_.push_back(dialogs_); }
  std::shared_ptr<DialogFacility> dialogs_ = make_dialog_facility();
};

TEST_F(DialogTest, AWarningIsAnsweredWithTheKeyboard) {
  struct Case {
    const char* key;
    MessageAnswer answer;
  };
  const Case cases[] = {{"Return", MessageAnswer::FirstButton}, {"Escape", MessageAnswer::Other}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::atomic<bool> answered{false};
    // Without a window manager the dialog takes keys only once it has the focus; a key
    // that arrived before the dialog could take it is sent again.
    std::thread keys([&] {
      while (!answered) {
        run_to_end({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Keyboard question$",
                   "windowfocus", "key", c.key},
                   current_environment());
        for (int i = 0; i < 20 && !answered; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    MessageAnswer answer = dialogs_->warning("Keyboard question", "Press a key.", "Yes", "No");
    answered = true;
    keys.join();
    EXPECT_EQ(answer, c.answer);
  }
}

TEST_F(DialogTest, ExitEndsEveryStackedDialogAndTheLoop) {
  std::vector<MessageAnswer> answers;
  std::thread([app = app(), this, &answers] {
    (void)app.run_on_main_thread(
        [&] { answers.push_back(dialogs_->warning("first", "a", "Retry", "Exit")); });
    // Runs inside the first dialog's loop, and the exit inside the second's.
    (void)app.run_on_main_thread(
        [&] { answers.push_back(dialogs_->warning("second", "b", "Retry", "Exit")); });
    (void)app.run_on_main_thread([app] { app.exit(7); });
  }).detach();
  EXPECT_EQ(app_->run_until_exit(), 7);
  EXPECT_EQ(answers, (std::vector<MessageAnswer>{MessageAnswer::Other, MessageAnswer::Other}));
  // Once exiting, a new dialog is not shown at all.
  EXPECT_EQ(dialogs_->warning("late", "c", "Retry", "Exit"), MessageAnswer::Other);
}

// The Save dialog is handed in when the facility is made, answered here instead of a person.
class HandedInSaveDialogTest : public ShellTest {
 protected:
  void prepare() override { facilities_.push_back(dialogs_); }
  std::string asked_;
  std::shared_ptr<DialogFacility> dialogs_ =
      make_dialog_facility([this](const std::string& name) -> std::optional<std::string> {
        asked_ = name;
        return "/tmp/chosen.txt";
      });
};

TEST_F(HandedInSaveDialogTest, TheSaveDialogCanBeAnsweredByATest) {
  const Window parent = open("parent", WindowUrl::external(*Url::parse(server_.origin() + "/")));
  struct Case {
    const char* how;
    std::function<std::optional<std::string>()> ask;
    const char* name;
  };
  const Case cases[] = {
      {"over a window", [&] { return dialogs_->save_file("report.pdf", parent); }, "report.pdf"},
      {"over no window", [&] { return dialogs_->save_file("receipt.pdf"); }, "receipt.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    EXPECT_EQ(c.ask(), std::optional<std::string>("/tmp/chosen.txt"));
    EXPECT_EQ(asked_, c.name);
  }
}

}  // namespace
}  // namespace orvane::shell::test
