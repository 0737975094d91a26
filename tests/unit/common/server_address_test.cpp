// How a text becomes a server address, and how addresses compare.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/url.h"
#include "common/server_address.h"

namespace orvane {
namespace {

std::optional<std::string> normalized(const std::string& text) {
  const auto url = normalize_server_url(text);
  if (!url) return std::nullopt;
  return url->href();
}

TEST(NormalizeServerUrl, Table) {
  struct Case {
    std::string text;
    std::optional<std::string> address;
  };
  const std::vector<Case> cases = {
      {"  pos-server  ", "http://pos-server:5199/"},
      {"pos-server:8080", "http://pos-server:8080/"},
      {"HTTP://POS-Server", "http://pos-server:5199/"},
      {"https://pos-server", "https://pos-server:5199/"},
      {"https://pos-server:443", "https://pos-server:5199/"},
      {"http://pos:80/", "http://pos:5199/"},
      {"https://pos:80", "https://pos:80/"},
      {"http://pos:5199/app/?a=1", "http://pos:5199/app/?a=1"},
      {"ftp://files", "ftp://files:5199/"},
      {"ftp://files:21", "ftp://files:5199/"},
      {"ws://pos", "ws://pos:5199/"},
      {"[::1]", "http://[::1]:5199/"},
      {"127.0.0.1", "http://127.0.0.1:5199/"},
      {"http://user:pw@pos/x#f", "http://user:pw@pos:5199/x#f"},
      {"foo://pos/", "foo://pos:5199"},  // only special schemes keep a bare "/"
      {"foo://pos", "foo://pos:5199"},
      {"foo://pos/x", "foo://pos:5199/x"},
      // White space is the Unicode list: no-break space, ideographic space, line ends.
      {"\xC2\xA0pos\xE3\x80\x80", "http://pos:5199/"},
      {"\r\nhttp://pos:5199/\r\n", "http://pos:5199/"},
      {"b\xC3\xBC"
       "cher",
       "http://xn--bcher-kva:5199/"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\n\r\n", std::nullopt},
      {"\xE2\x80\x83", std::nullopt},
      {"http://", std::nullopt},
      {"://pos", std::nullopt},
      {"pos/next?u=http://x", std::nullopt},  // holds "://", so gets no scheme
      {"file:///C:/pos", std::nullopt},       // a file URL takes no port
      {"file://host/x", std::nullopt},
      {"foo:///x", std::nullopt},  // empty host
      {"pos:99999", std::nullopt},
      {"pos server", std::nullopt},
      {"\xFF", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalized(c.text), c.address) << "text: " << c.text;
}

TEST(NormalizeServerUrl, AnAddressNormalizesToItself) {
  for (const std::string text :
       {"pos-server", "https://pos:80", "http://pos:5199/app/?a=1", "foo://pos", "[::1]"}) {
    const auto once = normalize_server_url(text);
    ASSERT_TRUE(once) << text;
    EXPECT_EQ(normalized(once->href()), once->href()) << text;
  }
}

// The comparison itself (scheme, host, port; default ports; opaque origins) is the URL
// origin's and is tested with it. Here: the host compares as parsed, not as written, and
// equal texts of an opaque origin never match.
TEST(SameOrigin, ComparesParsedHostsAndNeverMatchesOpaqueOrigins) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"http://pos:5199/", "http://pos.:5199/", false},
      {"http://127.0.0.1:5199/", "http://0x7f.1:5199/", true},
      {"data:text/plain,x", "data:text/plain,x", false},
      {"foo://pos:5199", "foo://pos:5199", false},
  };
  for (const auto& c : cases) {
    const auto a = Url::parse(c.a);
    const auto b = Url::parse(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(same_origin(*a, *b), c.same) << c.a << " vs " << c.b;
  }
}

TEST(OriginText, OfServerAddresses) {
  struct Case {
    std::string text;
    std::string origin;
  };
  const std::vector<Case> cases = {
      {"http://pos-server:5199/", "http://pos-server:5199"},
      {"pos-server", "http://pos-server:5199"},
      {"https://pos:80/app/?a=1#f", "https://pos:80"},
      {"http://user:pw@[::1]", "http://[::1]:5199"},
      {"foo://pos", "null"},  // not a tuple origin
  };
  for (const auto& c : cases) {
    const auto url = normalize_server_url(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(origin_text(*url), c.origin) << c.text;
  }
}

}  // namespace
}  // namespace orvane
