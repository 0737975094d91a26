#include "base/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/signing.h"

namespace orvane {
namespace {

TEST(Base64Decode, DecodesCanonicalText) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"", ""},
                                                                  {"QQ==", "A"},
                                                                  {"QUI=", "AB"},
                                                                  {"QUJD", "ABC"},
                                                                  {"QUJDRA==", "ABCD"},
                                                                  {"+/+/", "\xfb\xff\xbf"},
                                                                  {"AA==", std::string(1, '\0')}};
  for (const auto& [text, bytes] : cases) {
    auto out = base64_decode(text);
    ASSERT_TRUE(out.has_value()) << text << ": " << out.error().message;
    EXPECT_EQ(*out, bytes) << text;
  }
}

TEST(Base64Decode, RoundTripsEveryByteAtEveryLength) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (std::size_t len = 0; len <= all.size(); len += 1) {
    const std::string bytes = all.substr(all.size() - len);
    auto out = base64_decode(test::base64_encode(bytes));
    ASSERT_TRUE(out.has_value()) << len << ": " << out.error().message;
    EXPECT_EQ(*out, bytes);
  }
}

TEST(Base64Decode, RefusesWithExactTexts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"QQ", "Invalid padding"},
      {"QUI", "Invalid padding"},
      {"QQ=", "Invalid padding"},
      {"QUJDRA", "Invalid padding"},
      {"Q", "Invalid input length: 1"},
      {"QUJDR", "Invalid input length: 5"},
      {"QR==", "Invalid last symbol 82, offset 1."},
      {"QUJ=", "Invalid last symbol 74, offset 2."},
      {"QUJDRB==", "Invalid last symbol 66, offset 5."},
      {"Q===", "Invalid symbol 61, offset 1."},
      {"=", "Invalid symbol 61, offset 0."},
      {"====", "Invalid symbol 61, offset 0."},
      {"QUJD=", "Invalid symbol 61, offset 4."},
      {"QUI==", "Invalid symbol 61, offset 4."},
      {"QQ==QQ==", "Invalid symbol 61, offset 2."},
      {"QQ=Q", "Invalid symbol 61, offset 2."},
      {"QQ==\n", "Invalid symbol 61, offset 2."},
      {"QU\nJD", "Invalid symbol 10, offset 2."},
      {" QUJD", "Invalid symbol 32, offset 0."},
      {"QUJD ", "Invalid symbol 32, offset 4."},
      {"QUJD-_", "Invalid symbol 45, offset 4."},
      {"QQ\xff=", "Invalid symbol 255, offset 2."},
      // An outside byte is named before any fault of length or padding.
      {"Q*", "Invalid symbol 42, offset 1."},
  };
  for (const auto& [text, message] : cases) {
    auto out = base64_decode(text);
    ASSERT_FALSE(out.has_value()) << text;
    EXPECT_EQ(out.error().message, message) << text;
  }
}

}  // namespace
}  // namespace orvane
