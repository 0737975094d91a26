#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

TEST(TrimWhiteSpace, RemovesEveryWhiteSpaceCharacterAtBothEnds) {
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"  pos-server  ", "pos-server"},
      {"\t\n\v\f\rpos\r\n", "pos"},
      {"\u0085\u00A0pos\u1680", "pos"},
      {"\u2000\u2005\u200Apos\u2028\u2029", "pos"},
      {"\u202F\u205F\u3000pos\u3000", "pos"},
      {"a b", "a b"},                        // inner space stays
      {"\u200Bpos\u200B", "\u200Bpos\u200B"},  // zero width space is not White_Space
      {"\uFEFFpos", "\uFEFFpos"},            // nor is the byte-order mark
      {"", ""},
      {" \u3000 ", ""},
      {"\xFF pos ", "\xFF pos"},             // an invalid byte ends the trim at its side
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_white_space(c.input), c.expected) << c.input;
  }
}

TEST(IsValidUtf8, AcceptsWellFormedAndRefusesIllFormed) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"caf\u00e9 \u20ac \U0001F600", true},
      {"\xC3", false},              // truncated
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\x80", false},              // lone continuation byte
      {"\xFF", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace orvane
