#include "health/version_answer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvane {
namespace {

std::string answer(std::string_view version, std::string_view mode = "\"desktop\"",
                   std::string_view success = "true") {
  return R"({"success":)" + std::string(success) + R"(,"data":{"mode":)" + std::string(mode) +
         R"(,"version":)" + std::string(version) + "}}";
}

TEST(VersionAnswer, AcceptsOnlyADesktopServerWithASemanticVersion) {
  const struct {
    std::string body;
    bool accepted;
  } cases[] = {
      {answer(R"("1.4.0")"), true},
      {answer(R"("1.4.0-rc.1")"), true},
      {answer(R"("2.3.0+build.7")"), true},
      {answer(R"("  2.3.0+build.7")"), true},
      {answer(R"(" 2.3.0 ")"), true},
      {answer("\"\u00a02.3.0\u3000\""), true},  // Unicode white space counts as well
      {answer(R"("2.3.0 +build")"), true},
      {" \t\r\n" + answer(R"("1.0.0")") + "\n", true},
      {R"({"data":{"version":"1.0.0","mode":"desktop","extra":1},"success":true,"x":[]})", true},
      {answer(R"("v2.3.0")"), false},
      {answer(R"("1.4")"), false},
      {answer(R"("")"), false},
      {answer(R"("+build")"), false},
      {answer(R"("01.4.0")"), false},
      {answer("1.4"), false},
      {answer(R"("1.4.0")", R"("Desktop")"), false},
      {answer(R"("1.4.0")", R"("desktop ")"), false},
      {answer(R"("1.4.0")", R"("server")"), false},
      {answer(R"("1.4.0")", "null"), false},
      {answer(R"("1.4.0")", R"("desktop")", R"("true")"), false},
      {answer(R"("1.4.0")", R"("desktop")", "false"), false},
      {answer(R"("1.4.0")", R"("desktop")", "1"), false},
      {R"({"success":true,"data":"desktop 1.4.0"})", false},
      {R"({"success":true,"data":{"mode":"desktop"}})", false},
      {R"({"success":true})", false},
      {R"({"data":{"mode":"desktop","version":"1.4.0"}})", false},
      {R"([{"success":true,"data":{"mode":"desktop","version":"1.4.0"}}])", false},
      {"", false},
      {"not json", false},
      {answer(R"("1.4.0")") + " {}", false},
      {answer(R"("1.4.0")") + ",", false},
      {"\xEF\xBB\xBF" + answer(R"("1.4.0")"), false},  // a byte-order mark is no white space
      {"\f" + answer(R"("1.4.0")"), false},
      {answer("\"1.4.0\xff\""), false},  // not UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_desktop_version_answer(c.body), c.accepted) << c.body;
  }
}

TEST(VersionAnswer, CutsAtTheFirstPlusAndTrims) {
  EXPECT_EQ(cut_version_text("1.2.3+a+b"), "1.2.3");
  EXPECT_EQ(cut_version_text(" 1.2.3 "), "1.2.3");
  EXPECT_EQ(cut_version_text("\t+x"), "");
  EXPECT_EQ(cut_version_text("2.0.0-rc.1"), "2.0.0-rc.1");
}

TEST(ServerVersionText, TakesTheVersionCutAtPlusAndTrimmed) {
  const struct {
    const char* body;
    std::optional<std::string> version;
  } cases[] = {
      {R"({"success":true,"data":{"mode":"desktop","version":"1.2.3"}})", "1.2.3"},
      {R"({"data":{"version":"1.2.3+a"}})", "1.2.3"},
      {R"({"data":{"version":"  1.2.3+b.7 "}})", "1.2.3"},
      {" \n{\"data\":{\"version\":\"v9\"}}\t", "v9"},  // compared as text, never parsed
      {R"({"data":{"version":"+build"}})", std::nullopt},
      {R"({"data":{"version":"   "}})", std::nullopt},
      {R"({"data":{"version":2}})", std::nullopt},
      {R"({"data":"1.2.3"})", std::nullopt},
      {R"({"version":"1.2.3"})", std::nullopt},
      {R"([{"data":{"version":"1.2.3"}}])", std::nullopt},
      {R"({"data":{"version":"1.2.3"}} trailing)", std::nullopt},
      {"", std::nullopt},
      {"\xff\xfe", std::nullopt},
      {"\xEF\xBB\xBF{\"data\":{\"version\":\"1.2.3\"}}", std::nullopt},  // a BOM is no white space
  };
  for (const auto& c : cases) EXPECT_EQ(server_version_text(c.body), c.version) << c.body;
}

}  // namespace
}  // namespace orvane
