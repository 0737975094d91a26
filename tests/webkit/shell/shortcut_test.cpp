// The global-shortcut facility against a real X server, driven by xdotool.

#include <atomic>
#include <thread>

#include "fixture.h"
#include "shell/shortcut.h"

namespace orvane::shell::test {
namespace {

class ShortcutTest : public ShellTest {
 protected:
  void prepare() override { facilities_.push_back(shortcuts_); }
  std::shared_ptr<GlobalShortcutFacility> shortcuts_ = make_global_shortcut_facility();
};

TEST_F(ShortcutTest, TheHotKeyReportsPressAndReleaseWhateverTheLockKeys) {
  std::vector<ShortcutState> states;
  ASSERT_TRUE(
      shortcuts_
          ->register_shortcut("Ctrl+Shift+S",
                              [&](const AppHandle&, const Accelerator& a, const ShortcutEvent& e) {
                                EXPECT_EQ(a.text(), "Ctrl+Shift+S");
                                states.push_back(e.state);
                              })
          .has_value());
  for (const char* lock : {"", "Caps_Lock", "Num_Lock"}) {
    SCOPED_TRACE(lock);
    states.clear();
    if (*lock) {
      ASSERT_EQ(run_to_end({"/usr/bin/xdotool", "key", lock}, current_environment()), 0);
    }
    std::atomic<int> status{-2};
    std::thread keys([&] { status = run_to_end({"/usr/bin/xdotool", "key", "ctrl+shift+s"}, current_environment()); });
    EXPECT_TRUE(wait([&] { return states.size() >= 2; }));
    keys.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(states,
              (std::vector<ShortcutState>{ShortcutState::Pressed, ShortcutState::Released}));
    if (*lock) {
      ASSERT_EQ(run_to_end({"/usr/bin/xdotool", "key", lock}, current_environment()), 0);
    }
  }
}

TEST_F(ShortcutTest, AKeyHeldByAnotherProgramIsAnErrorUntilItIsReleased) {
  auto child = std::make_unique<Child>(Child::spawn(
      {.argv = {SHELL_TEST_HELPER, "grab"}, .env = current_environment(), .stdout_to_pipe = true}));
  ASSERT_EQ(child->read_line(), "ready");
  auto taken = shortcuts_->register_shortcut("Ctrl+Shift+S", {});
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().message, "Ctrl+Shift+S is already taken by another program");
  EXPECT_FALSE(shortcuts_->unregister_shortcut("Ctrl+Shift+S").has_value())
      << "a refused registration stores nothing";
  child.reset();
  // The server lets go of the other program's grab once it has seen it leave.
  EXPECT_TRUE(wait([&] { return shortcuts_->register_shortcut("Ctrl+Shift+S", {}).has_value(); }));
}

TEST_F(ShortcutTest, UnregisteringReleasesTheKeyForOthers) {
  ASSERT_TRUE(shortcuts_->register_shortcut("ctrl+shift+s", {}).has_value());
  {
    Child child = Child::spawn(
        {.argv = {SHELL_TEST_HELPER, "grab"}, .env = current_environment(), .stdout_to_pipe = true});
    EXPECT_EQ(child.read_line(), "taken: Ctrl+Shift+S is already taken by another program");
  }
  ASSERT_TRUE(shortcuts_->unregister_shortcut("Ctrl+Shift+S").has_value());
  Child child = Child::spawn(
        {.argv = {SHELL_TEST_HELPER, "grab"}, .env = current_environment(), .stdout_to_pipe = true});
  EXPECT_EQ(child.read_line(), "ready");
}

TEST_F(ShortcutTest, TextThatIsNoAcceleratorIsRefused) {
  for (const char* text : {"", "Ctrl+", "Ctrl+Shift", "Ctrl+S+T", "Hyper+S"}) {
    auto s = shortcuts_->register_shortcut(text, {});
    ASSERT_FALSE(s.has_value()) << text;
    EXPECT_EQ(s.error().message, std::string("invalid accelerator ") + text);
  }
}

}  // namespace
}  // namespace orvane::shell::test
