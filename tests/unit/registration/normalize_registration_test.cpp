/*
 * Drives normalize_registration through a table of inputs and through its size limit. An accepted
 * input comes back as one canonical text with name, serverUrl and token in that order. Members
 * that are missing or not strings are written as empty strings, and other members are dropped. The
 * result must normalize to itself. A rejected input gives one of three messages: not JSON, no
 * non-blank token, or too large, and the size is checked before parsing.
 */
#include <gtest/gtest.h>

#include "registration/registration.h"

namespace orvane {
namespace {

// A valid record text of exactly `size` bytes: the token is padded to fit.
std::string record_of_size(std::size_t size) {
  // The frame is 12 bytes, so size must be at least 12; record_of_size(8192) pads the token with
  // 8180 'a'.
  const std::string frame = R"({"token":""})";
  return R"({"token":")" + std::string(size - frame.size(), 'a') + R"("})";
}

TEST(NormalizeRegistration, Table) {
  const struct {
    std::string input;
    std::string canonical;  // empty when an error is expected
    std::string error;
  } cases[] = {
      {R"({"token":"t"})", R"({"name":"","serverUrl":"","token":"t"})", ""},
      {" \n{\"serverUrl\":\"http://s\",\"token\":\"t\",\"name\":\"Till\"}\t\r\n",
       R"({"name":"Till","serverUrl":"http://s","token":"t"})", ""},
      {R"({"token":"t","serverUrl":null,"name":7,"extra":{"deep":[1]}})",
       R"({"name":"","serverUrl":"","token":"t"})", ""},
      {R"({"token":"  a b  "})", R"({"name":"","serverUrl":"","token":"  a b  "})", ""},
      // The writer escapes quotes, reverse solidus and controls, nothing else.
      {R"({"token":"q\"b\\c\u0001/\u00e9\u2028"})",
       "{\"name\":\"\",\"serverUrl\":\"\",\"token\":\"q\\\"b\\\\c\\u0001/\xC3\xA9\xE2\x80\xA8\"}",
       ""},
      {"[1,2]", "", "registration has no token"},
      {"{}", "", "registration has no token"},
      {R"("a string")", "", "registration has no token"},
      {"null", "", "registration has no token"},
      {"7", "", "registration has no token"},
      {"true", "", "registration has no token"},
      {R"({"name":"n"})", "", "registration has no token"},
      {R"({"token":5})", "", "registration has no token"},
      {R"({"token":null})", "", "registration has no token"},
      {R"({"token":""})", "", "registration has no token"},
      {R"({"token":" \t\n "})", "", "registration has no token"},
      {R"({"token":"\u00a0\u2003\u3000"})", "", "registration has no token"},  // Unicode blanks
      {"pairing=1", "", "registration is not JSON"},
      {"", "", "registration is not JSON"},
      {"   ", "", "registration is not JSON"},
      {R"({"token":"t"} x)", "", "registration is not JSON"},
      {R"({"token":"t"})"
       "\n{}",
       "", "registration is not JSON"},
      {"{\"token\":\"\xFF\"}", "", "registration is not JSON"},           // not UTF-8
      {"\xEF\xBB\xBF{\"token\":\"t\"}", "", "registration is not JSON"},  // byte-order mark
  };
  for (const auto& c : cases) {
    const auto result = normalize_registration(c.input);
    // An empty error column means success is expected, and the canonical column is compared only
    // then.
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << c.input << ": " << result.error().message;
      EXPECT_EQ(*result, c.canonical) << c.input;
      EXPECT_EQ(normalize_registration(*result), result) << "canonical text is a fixed point";
    } else {
      ASSERT_FALSE(result.has_value()) << c.input;
      EXPECT_EQ(result.error().message, c.error) << c.input;
    }
  }
}

TEST(NormalizeRegistration, InputLimitIs8192Bytes) {
  EXPECT_TRUE(normalize_registration(record_of_size(8192)).has_value());
  // One byte over the limit: 8193 bytes whose token holds 8181 'a', otherwise a valid record.
  const auto too_large = normalize_registration(record_of_size(8193));
  ASSERT_FALSE(too_large.has_value());
  EXPECT_EQ(too_large.error().message, "registration is too large");
  // The size is looked at before anything else.
  const auto junk = normalize_registration(std::string(8193, '{'));
  ASSERT_FALSE(junk.has_value());
  EXPECT_EQ(junk.error().message, "registration is too large");
}

}  // namespace
}  // namespace orvane
