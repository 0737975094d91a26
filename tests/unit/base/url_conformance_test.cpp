// Every case of the URL conformance data, field by field.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "base/url.h"
#include "support/files.h"

namespace orvane {
namespace {

// Inputs where libidn2's IDNA processing and the browsers' UTS #46 processing disagree; the
// reason says how. Each entry must still disagree, so the list cannot go stale.
const std::map<std::string, std::string>& known_differences() {
  static const std::map<std::string, std::string> list = {};
  return list;
}

bool is_high_surrogate(unsigned v) { return v >= 0xD800 && v <= 0xDBFF; }
bool is_low_surrogate(unsigned v) { return v >= 0xDC00 && v <= 0xDFFF; }

// The data holds lone surrogates ("\uD800"), which a JavaScript engine turns into U+FFFD when
// it hands the string to the URL parser; strict JSON readers refuse them, so they are
// replaced the same way before reading.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto escape_at = [&](std::size_t i) -> int {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    try {
      return std::stoi(text.substr(i + 2, 4), nullptr, 16);
    } catch (...) {
      return -1;
    }
  };
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    const int v = escape_at(i);
    if (v < 0) {
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    const auto u = static_cast<unsigned>(v);
    if (is_high_surrogate(u)) {
      const int next = escape_at(i + 6);
      if (next >= 0 && is_low_surrogate(static_cast<unsigned>(next))) {
        out.append(text, i, 12);
        i += 12;
        continue;
      }
      out += "\\uFFFD";
    } else if (is_low_surrogate(u)) {
      out += "\\uFFFD";
    } else {
      out.append(text, i, 6);
    }
    i += 6;
  }
  return out;
}

nlohmann::json load_cases() {
  return nlohmann::json::parse(replace_lone_surrogates(test::read_text(ORVANE_URL_TESTDATA)),
                               nullptr, false);
}

// Describes how our result differs from the expectation, or "" when it matches.
std::string difference(const nlohmann::json& c) {
  std::optional<Url> base;
  if (c.contains("base") && c["base"].is_string()) {
    auto parsed = Url::parse(c["base"].get<std::string>());
    if (parsed) base = *parsed;
  }
  const bool base_failed = c.contains("base") && c["base"].is_string() && !base;
  const auto url = base_failed ? Result<Url>(fail("base"))
                               : Url::parse(c["input"].get<std::string>(), base ? &*base : nullptr);
  if (c.value("failure", false)) {
    return url ? "parsed as " + url->href() + " but should fail" : "";
  }
  if (!url) return "failed (" + url.error().message + ")";
  std::string out;
  const auto check = [&](const char* field, const std::string& actual) {
    if (!c.contains(field)) return;
    const auto expected = c[field].get<std::string>();
    if (actual != expected) out += std::string(field) + ": " + actual + " != " + expected + "; ";
  };
  check("href", url->href());
  check("origin", url->origin().serialize());
  check("protocol", url->protocol());
  check("username", url->username());
  check("password", url->password());
  check("host", url->host());
  check("hostname", url->hostname());
  check("port", url->port());
  check("pathname", url->pathname());
  check("search", url->search());
  check("hash", url->hash());
  return out;
}

TEST(UrlConformance, EveryCaseMatches) {
  const auto cases = load_cases();
  ASSERT_TRUE(cases.is_array()) << "cannot read " << ORVANE_URL_TESTDATA;
  std::size_t checked = 0;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;
    const auto input = c["input"].get<std::string>();
    const auto base = c.contains("base") && c["base"].is_string() ? c["base"].get<std::string>()
                                                                  : std::string("(none)");
    const auto diff = difference(c);
    const auto known = known_differences().find(input);
    if (known != known_differences().end()) {
      EXPECT_NE(diff, "") << "listed as a known difference but matches now: " << input;
    } else {
      EXPECT_EQ(diff, "") << "input: " << input << "\nbase: " << base;
    }
    ++checked;
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace orvane
