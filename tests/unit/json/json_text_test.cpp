#include "json/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

// What a reader refuses is what its callers answer "not JSON" for.
TEST(JsonTextTest, ReadsOneValueAndRefusesTheRest) {
  const struct {
    std::string text;
    bool refused;          // with the mark refused
    bool refused_skipped;  // with the mark skipped
  } cases[] = {
      {R"({"a":1})", false, false},
      {" \t\r\n[1,2] \n", false, false},
      {"\xEF\xBB\xBF{\"a\":1}", true, false},  // a byte-order mark is no white space
      {R"({"a":1} x)", true, true},           // something after the value
      {"", true, true},
      {"\xA0{}", true, true},                  // no-break space is no JSON white space
      {"{\"a\":\"\xFF\"}", true, true},        // not UTF-8
      {"{\"a\":1,}", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_json(c.text).is_discarded(), c.refused);
    EXPECT_EQ(parse_json(c.text, ByteOrderMark::Skipped).is_discarded(), c.refused_skipped);
  }
}

TEST(JsonTextTest, TheReportingReaderGivesTheReadersOwnText) {
  const auto read = parse_json_or_error(R"({"name":"till 1","token":"t"})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->at("name"), "till 1");

  const auto refused = parse_json_or_error("{\"token\":");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "[json.exception.parse_error.101] parse error at line 1, column 10: syntax error "
            "while parsing value - unexpected end of input; expected '[', '{', or a literal");
}

TEST(JsonTextTest, WritesCompactTextWithInvalidUtf8Replaced) {
  EXPECT_EQ(json_text(nlohmann::json::parse(R"({ "b": [1, true, null], "a": "x\"y" })")),
            R"({"a":"x\"y","b":[1,true,null]})");
  EXPECT_EQ(json_string_literal("caf\xC3\xA9 \x01 \xFF</script>"),
            "\"caf\xC3\xA9 \\u0001 \xEF\xBF\xBD</script>\"");
  EXPECT_EQ(json_string_literal(""), "\"\"");
}

}  // namespace
}  // namespace orvane
