// The pieces behind the parser: origins, encode sets, punycode, byte repair.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/percent_encode.h"
#include "base/punycode.h"
#include "base/url.h"
#include "base/utf8_repair.h"

namespace orvane {
namespace {

// Parses the text and returns its origin. A failed parse is recorded as a test failure naming the
// text, and a default Origin is returned so the table loop still runs the remaining rows.
Origin origin_of(const std::string& text) {
  auto url = Url::parse(text);
  EXPECT_TRUE(url.has_value()) << text;
  return url ? url->origin() : Origin{};
}

// Default ports are dropped from the serialized origin (80 for http, 443 for https and wss, 21 for
// ftp), while any other port stays, as ws at 81 shows. A non-ASCII host is serialized in its
// punycode form, and an inner https URL keeps its non-default port. File, about, data, unknown
// schemes and an unparseable blob all give "null".
TEST(UrlOrigin, TupleOpaqueAndBlob) {
  struct Case {
    std::string url;
    std::string serialized;
  };
  const std::vector<Case> cases = {
      {"http://pos-server:5199/", "http://pos-server:5199"},
      {"HTTP://POS:80/x", "http://pos"},
      {"https://a:443/", "https://a"},
      {"wss://a:443/", "wss://a"},
      {"ws://a:81/", "ws://a:81"},
      {"ftp://a:21/", "ftp://a"},
      {"http://[::1]:5199/", "http://[::1]:5199"},
      {"http://b\xC3\xBC"
       "cher.de/",
       "http://xn--bcher-kva.de"},
      {"blob:https://a:8443/uuid", "https://a:8443"},
      {"blob:ftp://a/x", "null"},  // only http and https lend a blob their origin
      {"blob:not a url", "null"},
      {"file:///x", "null"},
      {"about:blank", "null"},
      {"data:text/plain,x", "null"},
      {"foo://a:1/", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(origin_of(c.url).serialize(), c.serialized) << c.url;
}

TEST(UrlOrigin, Comparison) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"http://pos:5199/", "http://POS:5199/sale?x=1", true},
      {"http://pos:5199/", "https://pos:5199/", false},
      {"http://pos/", "http://pos:80/x", true},
      {"http://pos:5199/", "http://pos:5198/", false},
      {"http://pos:5199/", "http://u:p@pos:5199/#f", true},
      {"http://pos:5199/", "ws://pos:5199/", false},
      {"blob:http://pos:5199/x", "http://pos:5199/", true},
      {"about:blank", "about:blank", false},
      {"file:///x", "file:///x", false},
      {"http://pos/", "about:blank", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(origin_of(c.a).same_as(origin_of(c.b)), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(origin_of(c.b).same_as(origin_of(c.a)), c.same) << c.b << " vs " << c.a;
  }
  // An opaque origin is not even the same as itself.
  const Origin opaque = origin_of("about:blank");
  EXPECT_FALSE(opaque.same_as(opaque));
  // A port written out equal to the default is the default.
  const Origin spelled{false, "http", "pos", 80};
  EXPECT_TRUE(spelled.same_as(origin_of("http://pos/")));
}

// The sets are not a strict chain: fragment escapes the backtick but leaves '#', and query does
// the reverse. '%' itself passes through every set but component and form_urlencoded. Non-ASCII
// bytes are escaped one by one in upper-case hex.
TEST(PercentEncode, EachSetAddsItsOwnBytes) {
  struct Case {
    EncodeSet set;
    std::string encoded;
  };
  // Every printable ASCII byte that some set encodes, plus a control byte and a non-ASCII one.
  const std::string input = std::string("\x01 !\"#$%&'()*+,/:;<=>?@[\\]^`{|}~\xC3\xA9");
  const std::vector<Case> cases = {
      {EncodeSet::c0_control, "%01 !\"#$%&'()*+,/:;<=>?@[\\]^`{|}~%C3%A9"},
      {EncodeSet::fragment, "%01%20!%22#$%&'()*+,/:;%3C=%3E?@[\\]^%60{|}~%C3%A9"},
      {EncodeSet::query, "%01%20!%22%23$%&'()*+,/:;%3C=%3E?@[\\]^`{|}~%C3%A9"},
      {EncodeSet::special_query, "%01%20!%22%23$%&%27()*+,/:;%3C=%3E?@[\\]^`{|}~%C3%A9"},
      {EncodeSet::path, "%01%20!%22%23$%&'()*+,/:;%3C=%3E%3F@[\\]^%60%7B|%7D~%C3%A9"},
      {EncodeSet::userinfo,
       "%01%20!%22%23$%&'()*+,%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D~%C3%A9"},
      {EncodeSet::component,
       "%01%20!%22%23%24%25%26'()*%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D~%C3%A9"},
      {EncodeSet::form_urlencoded,
       "%01%20%21%22%23%24%25%26%27%28%29*%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%"
       "7E%C3%A9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_encode(input, c.set), c.encoded) << static_cast<int>(c.set);
  }
  // The final true argument turns a space into '+', whereas the form_urlencoded row above, called
  // without it, gives %20. The result is appended to plus, which starts empty.
  std::string plus;
  percent_encode_append(plus, "a b", EncodeSet::form_urlencoded, true);
  EXPECT_EQ(plus, "a+b");
}

// Hex digits of either case decode. A '%' not followed by two hex digits is kept and scanning
// resumes at the next byte, so "%%41" keeps the first '%' and yields "%A". The expected NUL result
// needs an explicit length.
TEST(PercentDecode, LeavesBrokenEscapesAlone) {
  EXPECT_EQ(percent_decode("%41%62%e2%98%83"), "Ab\xE2\x98\x83");
  EXPECT_EQ(percent_decode("%zz%4%"), "%zz%4%");
  EXPECT_EQ(percent_decode("%%41"), "%A");
  EXPECT_EQ(percent_decode(std::string("%00", 3)), std::string(1, '\0'));
}

// Each row runs both ways. An all-ASCII label gains a trailing '-' delimiter ("abc" gives "abc-").
// A label without basic code points gets no delimiter ("n3h"). A basic '-' in the input precedes
// the delimiter, giving "--zfa".
TEST(Punycode, KnownLabelsBothWays) {
  struct Case {
    std::u32string unicode;
    std::string encoded;
  };
  const std::vector<Case> cases = {
      {U"b\u00FCcher", "bcher-kva"}, {U"\u2603", "n3h"}, {U"\u00E4-", "--zfa"},
      {U"\u4F8B\u3048", "r8jz45g"},  {U"abc", "abc-"},   {U"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(punycode_encode(c.unicode), c.encoded) << c.encoded;
    EXPECT_EQ(punycode_decode(c.encoded), c.unicode) << c.encoded;
  }
}

// Rejected inputs: a character that is no punycode digit, a non-ASCII byte, and long digit runs
// whose value cannot be decoded.
TEST(Punycode, RefusesWhatDoesNotDecode) {
  for (const std::string bad : {"!", "\xC3\xA4-a", "99999999999", "zzzzzzzzzzzzzz"}) {
    EXPECT_FALSE(punycode_decode(bad).has_value()) << bad;
  }
}

TEST(Utf8Repair, ReplacesEachBrokenPart) {
  struct Case {
    std::string in;
    std::string out;
  };
  // r is the replacement sequence the repair inserts.
  const std::string r = "\xEF\xBF\xBD";
  // A truncated prefix of a valid sequence costs one r, while bytes that can never form a valid
  // sequence cost one r each. The byte that breaks a sequence is re-read as a new start, so "x"
  // survives.
  const std::vector<Case> cases = {
      {"plain \xC3\xA9 \xF0\x9F\x92\xA9", "plain \xC3\xA9 \xF0\x9F\x92\xA9"},
      {"\xFF", r},
      {"a\xC3", "a" + r},
      {"\xF0\x9F\x92", r},                  // one truncated sequence, one replacement
      {"\xED\xA0\x80", r + r + r},          // a surrogate is no sequence at all
      {"\xC0\xAF", r + r},                  // overlong
      {"\xE2\x98x", r + "x"},               // the breaking byte starts afresh
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_repaired(c.in), c.out);
}

// Every text but "sc:" must fail with a non-empty message. The failures include a port above
// 65535, an unclosed bracket, a space in the host, five IPv4 parts and an empty punycode label.
TEST(UrlParse, FailuresCarryAReason) {
  for (const std::string bad : {"", "no scheme", "http://", "http://a:99999/", "http://[::1",
                                "http://a b/", "http://1.2.3.4.5/", "sc:", "http://xn--/"}) {
    const auto url = Url::parse(bad);
    if (bad == "sc:") {
      EXPECT_TRUE(url.has_value());  // an empty opaque path is a URL
      continue;
    }
    // ASSERT ends the test before error() is read from a result that holds a URL.
    ASSERT_FALSE(url.has_value()) << bad;
    EXPECT_FALSE(url.error().message.empty()) << bad;
  }
}

// A base with an opaque path cannot resolve the relative path "x". A fragment-only input can,
// keeping the base's path and query, and href(true) leaves the fragment out.
TEST(UrlParse, RelativeNeedsAUsableBase) {
  const auto opaque = Url::parse("sc:opaque?q");
  ASSERT_TRUE(opaque);
  EXPECT_FALSE(Url::parse("x", &*opaque).has_value());
  const auto fragment_only = Url::parse("#f", &*opaque);
  ASSERT_TRUE(fragment_only);
  EXPECT_EQ(fragment_only->href(), "sc:opaque?q#f");
  EXPECT_EQ(fragment_only->href(true), "sc:opaque?q");
}

}  // namespace
}  // namespace orvane
