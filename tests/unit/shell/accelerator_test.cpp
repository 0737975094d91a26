// Accelerator texts.

#include <gtest/gtest.h>

#include "shell/accelerator.h"

namespace orvane::shell {
namespace {

TEST(Accelerators, ParseToOneCanonicalText) {
  const std::pair<const char*, const char*> rows[] = {
      {"Ctrl+Shift+S", "Ctrl+Shift+S"},
      {"ctrl+shift+s", "Ctrl+Shift+S"},
      {"Shift+Control+KeyS", "Ctrl+Shift+S"},
      {" Ctrl + Alt + Delete ", "Ctrl+Alt+Delete"},
      {"Super+F12", "Super+F12"},
      {"Alt+Digit1", "Alt+1"},
      {"Cmd+return", "Super+Enter"},
      {"Esc", "Escape"},
  };
  for (const auto& [text, canonical] : rows) {
    auto a = parse_accelerator(text);
    ASSERT_TRUE(a.has_value()) << text;
    EXPECT_EQ(a->text(), canonical) << text;
  }
}

TEST(Accelerators, RefuseWhatNamesNoSingleKey) {
  for (const char* text : {"", "+", "Ctrl+", "Ctrl+Shift", "Ctrl+S+T", "Hyper+S", "F0", "F25",
                           "F01", "Ctrl++S", "KeySS"}) {
    auto a = parse_accelerator(text);
    ASSERT_FALSE(a.has_value()) << text;
    EXPECT_EQ(a.error().message, std::string("invalid accelerator ") + text);
  }
}

}  // namespace
}  // namespace orvane::shell
