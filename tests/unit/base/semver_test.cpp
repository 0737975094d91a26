#include "base/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

SemVer must_parse(std::string_view text) {
  auto v = SemVer::parse(text);
  EXPECT_TRUE(v.has_value()) << text << ": " << (v ? "" : v.error().message);
  return v ? *v : SemVer{};
}

TEST(SemVerParse, AcceptsVersionsAndWritesThemBackUnchanged) {
  for (const std::string text :
       {"0.8.2", "0.0.0", "1.2.3-rc.1", "1.0.0-alpha.1+build.7", "1.0.0+01", "1.0.0+001.0a",
        "1.0.0-x-y-z.--", "1.0.0-0.3.7", "1.0.0-alpha-a.b-c-somethinglong+build.1-aef.1-its-okay",
        "18446744073709551615.18446744073709551615.18446744073709551615", "10.20.30-0A.is.legal"}) {
    EXPECT_EQ(must_parse(text).text(), text);
  }
}

TEST(SemVerParse, KeepsEveryPart) {
  const SemVer v = must_parse("4.5.6-rc.10+b.007");
  EXPECT_EQ(v.major, 4u);
  EXPECT_EQ(v.minor, 5u);
  EXPECT_EQ(v.patch, 6u);
  EXPECT_EQ(v.pre_release, (std::vector<std::string>{"rc", "10"}));
  EXPECT_EQ(v.build, (std::vector<std::string>{"b", "007"}));
}

TEST(SemVerParse, RefusesWithTheFaultAndItsPlace) {
  struct Case {
    std::string text;
    std::string fault;
    std::string part;
  };
  const std::vector<Case> cases = {
      {"", "empty", ""},
      {"v1.0.0", "unexpected character 'v'", "first number"},
      {"V1.0.0", "unexpected character 'V'", "first number"},
      {" 1.0.0", "unexpected character ' '", "first number"},
      {"1.0.0 ", "unexpected character ' '", "third number"},
      {"1", "unexpected end", "second number"},
      {"1.0", "unexpected end", "third number"},
      {"1.0.", "unexpected end", "third number"},
      {"1..0", "unexpected character '.'", "second number"},
      {"1.0x.0", "unexpected character 'x'", "second number"},
      {"1.0.0.0", "unexpected character '.'", "third number"},
      {"01.0.0", "leading zero", "first number"},
      {"1.00.0", "leading zero", "second number"},
      {"1.0.01", "leading zero", "third number"},
      {"18446744073709551616.0.0", "number too large", "first number"},
      {"1.99999999999999999999.0", "number too large", "second number"},
      {"1.0.0-", "unexpected end", "pre-release identifier"},
      {"1.0.0-01", "leading zero", "pre-release identifier"},
      {"1.0.0-rc.01", "leading zero", "pre-release identifier"},
      {"1.0.0-a..b", "empty identifier", "pre-release identifier"},
      {"1.0.0-a.", "empty identifier", "pre-release identifier"},
      {"1.0.0-+b", "empty identifier", "pre-release identifier"},
      {"1.0.0-a_b", "unexpected character '_'", "pre-release identifier"},
      {"1.0.0-\xC3\xA4", "unexpected character 0xC3", "pre-release identifier"},
      {"1.0.0+", "unexpected end", "build metadata"},
      {"1.0.0+a..b", "empty identifier", "build metadata"},
      {"1.0.0+a+b", "unexpected character '+'", "build metadata"},
      {"1.0.0-a+b c", "unexpected character ' '", "build metadata"},
  };
  for (const auto& c : cases) {
    auto v = SemVer::parse(c.text);
    ASSERT_FALSE(v.has_value()) << c.text;
    EXPECT_NE(v.error().message.find(c.fault), std::string::npos)
        << c.text << ": " << v.error().message;
    EXPECT_NE(v.error().message.find(c.part), std::string::npos)
        << c.text << ": " << v.error().message;
  }
}

TEST(SemVerEquality, CoversAllFiveParts) {
  EXPECT_EQ(must_parse("1.2.3-rc.1+b.2"), must_parse("1.2.3-rc.1+b.2"));
  for (const std::string other :
       {"1.2.4-rc.1+b.2", "1.3.3-rc.1+b.2", "2.2.3-rc.1+b.2", "1.2.3-rc.2+b.2", "1.2.3+b.2",
        "1.2.3-rc.1", "1.2.3-rc.1+b.02", "1.2.3-rc.1+b.2.0"}) {
    EXPECT_NE(must_parse("1.2.3-rc.1+b.2"), must_parse(other)) << other;
  }
}

// Each version is lower than every version after it.
TEST(SemVerOrder, AscendingChain) {
  const std::vector<std::string> chain = {
      "0.8.2-rc.1", "0.8.2",        "0.8.2+0",       "0.8.2+00",
      "0.8.2+1",    "0.8.2+01",     "0.8.2+001",     "0.8.2+2",
      "0.8.2+10",   "0.8.2+a",      "0.8.2+b",       "0.8.2+b.1",
      "0.8.2+b.9",  "0.8.2+b.10",   "0.8.2+b.a",     "0.8.3",
      "0.9.0-1",    "0.9.0-alpha",  "0.9.0-alpha.1", "0.9.0-alpha.beta",
      "0.9.0-beta", "0.9.0-beta.2", "0.9.0-beta.11", "0.9.0-rc.1",
      "0.9.0-rc.2", "0.9.0-rc.10",  "0.9.0",         "1.0.0-1",
      "1.0.0-a",    "1.0.0-alpha",  "1.0.0-alpha.9", "1.0.0-alpha.10",
      "1.0.0-rc.1", "1.0.0",        "1.0.0+1",       "1.0.0+01",
      "1.0.0+b",    "1.0.0+b.1",    "1.0.0+b.9",     "1.0.0+b.10",
      "1.10.0",     "2.0.0",        "10.0.0",        "18446744073709551615.0.0"};
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const SemVer a = must_parse(chain[i]);
    EXPECT_TRUE((a <=> a) == 0) << chain[i];
    for (std::size_t j = i + 1; j < chain.size(); ++j) {
      const SemVer b = must_parse(chain[j]);
      EXPECT_LT(a, b) << chain[i] << " < " << chain[j];
      EXPECT_GT(b, a) << chain[j] << " > " << chain[i];
    }
  }
}

TEST(SemVerOrder, OrdersNumbersAsUnsigned64BitValues) {
  EXPECT_LT(must_parse("9223372036854775807.0.0"), must_parse("9223372036854775808.0.0"));
  EXPECT_LT(must_parse("1.0.0-9223372036854775808"), must_parse("1.0.0-18446744073709551616"));
}

}  // namespace
}  // namespace orvane
