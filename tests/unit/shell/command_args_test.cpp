// The arguments' reader gives the JSON library's own answer for every text: the same
// values of the same types, and the same refusals.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "shell/command_args.h"

namespace orvane::shell {
namespace {

using Json = nlohmann::json;

// Equal values, and equal types all the way down (0 unsigned and 0 signed compare equal).
::testing::AssertionResult same(const Json& a, const Json& b) {
  if (a.type() != b.type())
    return ::testing::AssertionFailure() << a.type_name() << " against " << b.type_name();
  if (a.is_discarded()) return ::testing::AssertionSuccess();
  if (a.is_object()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (auto it = a.begin(); it != a.end(); ++it) {
      if (!b.contains(it.key())) return ::testing::AssertionFailure() << "no key " << it.key();
      if (auto r = same(*it, b.at(it.key())); !r) return r << " at " << it.key();
    }
    return ::testing::AssertionSuccess();
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (std::size_t i = 0; i < a.size(); ++i)
      if (auto r = same(a[i], b[i]); !r) return r << " at [" << i << "]";
    return ::testing::AssertionSuccess();
  }
  if (a != b) return ::testing::AssertionFailure() << a.dump() << " against " << b.dump();
  return ::testing::AssertionSuccess();
}

void expect_library_answer(const std::string& text) {
  EXPECT_TRUE(same(detail::parse_command_args(text), Json::parse(text, nullptr, false)))
      << "for " << (text.size() > 80 ? text.substr(0, 80) + "..." : text);
}

TEST(CommandArgs, EveryShapeGetsTheLibrarysValueOrRefusal) {
  const std::vector<std::string> texts = {
      // What the bridge posts.
      "null",
      "{}",
      "[]",
      "{\"registration\":null}",
      "{\"fullscreen\":true}",
      "{\"registration\":\"{\\\"terminal\\\":\\\"t-1\\\",\\\"certificate\\\":\\\"AAAA\\\"}\"}",
      "{\"a\":[1,-2,{\"b\":[false,null,\"x\"]}],\"c\":\"\"}",
      // Space, and equal keys (the last one holds).
      " \t\r\n{ \"a\" : 1 , \"a\" : \"two\" } \n",
      "[ ]",
      "{ }",
      // Integers at the edges of their types, and numbers the library reads itself.
      "0",
      "-0",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "1.5",
      "-1e3",
      "1E+2",
      "2e-1",
      "123456789012345678901234567890",
      // Escapes, and text beyond ASCII.
      "\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t\"",
      "\"\\u00e9\\ud83d\\ude00\"",
      "\"\\ud800\"",
      "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"",
      "{\"k\xc3\xa9y\":1}",
      // Refusals: broken syntax, bad numbers, bad escapes, control characters, bad UTF-8.
      "",
      " ",
      "{",
      "}",
      "[1,]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{a:1}",
      "[1 2]",
      "nul",
      "truex",
      "01",
      "-",
      "+1",
      "1.",
      ".5",
      "1e",
      "\"open",
      "\"\\x\"",
      "\"\\u12\"",
      "\"a\tb\"",
      std::string("\"a\0b\"", 5),
      "\"\xc3\"",
      "\"\xc0\xaf\"",
      "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\xff\"",
      "{} {}",
      "[]x",
      "\xef\xbb\xbf{}",
      "/* c */ {}",
  };
  for (const auto& text : texts) expect_library_answer(text);
}

TEST(CommandArgs, DeepNestingAndLongStringsAreRead) {
  for (int depth : {63, 64, 65}) {
    expect_library_answer(std::string(depth, '[') + std::string(depth, ']'));
    expect_library_answer(std::string(depth, '['));
  }
  // Far deeper than any call stack allows.
  const int deep = 100000;
  Json value = detail::parse_command_args(std::string(deep, '[') + std::string(deep, ']'));
  int depth = 0;
  for (const Json* v = &value; v->is_array(); v = v->empty() ? nullptr : &(*v)[0]) {
    ++depth;
    if (v->empty()) break;
  }
  EXPECT_EQ(depth, deep);
  EXPECT_TRUE(detail::parse_command_args(std::string(deep, '[')).is_discarded());
  std::string record = "{\"registration\":\"" + std::string(8192, 'A') + "\\\"\\n\"}";
  expect_library_answer(record);
  EXPECT_EQ(detail::parse_command_args(record)["registration"].get<std::string>().size(), 8194u);
}

TEST(CommandArgs, TextsPiecedTogetherAtRandomGetTheLibrarysAnswer) {
  const std::vector<std::string> pieces = {
      "{",     "}",        "[",    "]",       ",",        ":",    " ",    "\"",
      "\"k\"", "\"v\\n\"", "\\",   "\\u0041", "0",        "-",    "7",    "1.5",
      "e",     "true",     "null", "f",       "\xc3\xa9", "\xc3", "\x01", "18446744073709551616"};
  std::mt19937 random(15);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int n = 1 + static_cast<int>(random() % 12);
    for (int k = 0; k < n; ++k) text += pieces[random() % pieces.size()];
    expect_library_answer(text);
  }
}

// Random values as the bridge would post them, and the same with one byte changed.
Json random_value(std::mt19937& random, int depth) {
  // JSON string bodies: escapes, and text beyond ASCII.
  const std::vector<std::string> words = {
      "", "a", "caf\\u00e9", "\\\"q\\\"", "line\\nbreak", "\xc3\xbf", "\\u263a"};
  switch (random() % (depth > 2 ? 5 : 7)) {
    case 0:
      return nullptr;
    case 1:
      return random() % 2 == 0;
    case 2:
      return static_cast<int64_t>(random()) - (1LL << 31);
    case 3:
      return static_cast<double>(random() % 1000) / 8;
    case 4:
      return Json::parse("\"" + words[random() % words.size()] + "\"");
    case 5: {
      Json array = Json::array();
      for (int n = static_cast<int>(random() % 4); n > 0; --n)
        array.push_back(random_value(random, depth + 1));
      return array;
    }
    default: {
      Json object = Json::object();
      for (int n = static_cast<int>(random() % 4); n > 0; --n)
        object["k" + std::to_string(random() % 5)] = random_value(random, depth + 1);
      return object;
    }
  }
}

TEST(CommandArgs, RandomValuesAndNearMissesGetTheLibrarysAnswer) {
  std::mt19937 random(1015);
  const std::string bytes = "{}[],:\"\\ 0-e.tnu\x01\xc3\xa9\xff";
  for (int i = 0; i < 5000; ++i) {
    std::string text = random_value(random, 0).dump(random() % 2 ? -1 : 1, ' ', random() % 2 == 0);
    expect_library_answer(text);
    std::string changed = text;
    changed[random() % changed.size()] = bytes[random() % bytes.size()];
    expect_library_answer(changed);
  }
}

}  // namespace
}  // namespace orvane::shell
