// The setters and the appended query pair, case by case.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/url.h"

namespace orvane {
namespace {

// A failed parse is recorded, and a default Url is returned so later comparisons fail instead of
// the loop stopping.
Url parsed(const std::string& text) {
  auto url = Url::parse(text);
  EXPECT_TRUE(url.has_value()) << text;
  return url.value_or(Url{});
}

// changed is the setter's return value. href is checked whether or not the value was accepted, so
// a refusal must leave the URL untouched.
struct SetterCase {
  std::string url;
  std::string value;
  bool changed;
  std::string href;
};

// Tabs and newlines are removed before reading, so "\t80\n81" reads as 8081, and only the leading
// digits count. No leading digit or a value above 65535 is refused. An empty value clears the
// port. foo has no default, so 21 stays. File URLs and URLs without a host or with an empty host
// refuse any port.
TEST(UrlSetters, Port) {
  const std::vector<SetterCase> cases = {
      {"http://a/", "8080", true, "http://a:8080/"},
      {"http://a:8080/", "80", true, "http://a/"},  // the default port is no port
      {"https://a/", "443", true, "https://a/"},
      {"https://a/", "80", true, "https://a:80/"},
      {"http://a:8080/", "", true, "http://a/"},
      {"http://a/", "8080abc", true, "http://a:8080/"},  // digits up to the first other byte
      {"http://a/", "\t80\n81", true, "http://a:8081/"},
      {"http://a:1/", "abc", false, "http://a:1/"},
      {"http://a:1/", "65536", false, "http://a:1/"},
      {"http://a:1/", "-1", false, "http://a:1/"},
      {"http://a/", "65535", true, "http://a:65535/"},
      {"foo://a/", "21", true, "foo://a:21/"},
      {"file:///x", "8080", false, "file:///x"},
      {"file://host/x", "8080", false, "file://host/x"},
      {"foo:x", "21", false, "foo:x"},        // no host
      {"foo:///x", "21", false, "foo:///x"},  // empty host
      {"http://u:p@a/x?q#f", "1", true, "http://u:p@a:1/x?q#f"},
  };
  // Every row parses a fresh URL, so no row sees another's changes.
  for (const auto& c : cases) {
    Url url = parsed(c.url);
    EXPECT_EQ(url.set_port(c.value), c.changed) << c.url << " <- " << c.value;
    EXPECT_EQ(url.href(), c.href) << c.url << " <- " << c.value;
  }
}

// The value is parsed as a path. Spaces, '?' and '#' are escaped rather than starting a query or
// fragment, and ".." cannot climb above the root. A backslash separates segments in http but stays
// literal in foo. Query and fragment are kept.
TEST(UrlSetters, Pathname) {
  const std::vector<SetterCase> cases = {
      {"http://a/b?q#f", "c d", true, "http://a/c%20d?q#f"},
      {"http://a/b", "", true, "http://a/"},  // a special URL keeps its "/"
      {"foo://a/b", "", true, "foo://a"},
      {"foo:/b", "//c", true, "foo:/.//c"},  // "/." keeps "//c" from reading as a host
      {"http://a/", "?x#y", true, "http://a/%3Fx%23y"},
      {"http://a/", "../..", true, "http://a/"},
      {"http://a/", "\\x\\..\\y", true, "http://a/y"},
      {"foo://a/", "\\x", true, "foo://a/\\x"},
      {"foo:x", "y", false, "foo:x"},  // an opaque path has no pathname setter
  };
  for (const auto& c : cases) {
    Url url = parsed(c.url);
    EXPECT_EQ(url.set_pathname(c.value), c.changed) << c.url << " <- " << c.value;
    EXPECT_EQ(url.href(), c.href) << c.url << " <- " << c.value;
  }
}

// Used for setters whose return value is not checked.
struct PlainCase {
  std::string url;
  std::string value;
  std::string href;
};

// One leading '?' is dropped, so "?" leaves a present but empty query, while an empty value
// removes the query entirely. The apostrophe is escaped for http but not for foo. In an opaque
// path, the trailing space is trimmed only when nothing follows it.
TEST(UrlSetters, Search) {
  const std::vector<PlainCase> cases = {
      {"http://a/", "a b#c", "http://a/?a%20b%23c"},
      {"http://a/", "?x", "http://a/?x"},
      {"http://a/?x#f", "", "http://a/#f"},
      {"http://a/", "?", "http://a/?"},
      {"http://a/", "'", "http://a/?%27"},
      {"foo://a/", "'", "foo://a/?'"},
      {"sc:x ?y", "", "sc:x"},  // no trailing space left at the end of the href
      {"sc:x ?y#z", "", "sc:x #z"},
  };
  for (const auto& c : cases) {
    Url url = parsed(c.url);
    url.set_search(c.value);
    EXPECT_EQ(url.href(), c.href) << c.url << " <- " << c.value;
  }
}

// One leading '#' is dropped and later ones stay literal. An empty value removes the fragment, and
// the opaque path's trailing space is trimmed as in Search.
TEST(UrlSetters, Hash) {
  const std::vector<PlainCase> cases = {
      {"http://a/", "a b#c", "http://a/#a%20b#c"},
      {"http://a/#x", "", "http://a/"},
      {"http://a/", "#", "http://a/#"},
      {"http://a/", "`<>", "http://a/#%60%3C%3E"},
      {"sc:x #y", "", "sc:x"},
  };
  for (const auto& c : cases) {
    Url url = parsed(c.url);
    url.set_hash(c.value);
    EXPECT_EQ(url.href(), c.href) << c.url << " <- " << c.value;
  }
}

// Name and value are form-urlencoded: a space becomes '+', and '&', '=' and '~' are escaped, while
// '*' is kept. The pair is joined to an existing non-empty query by '&'. A bare "?" gets none. The
// pair goes before any fragment and also works on an opaque path.
TEST(UrlAppendQueryPair, KeepsTheExistingQueryAsItIs) {
  struct Case {
    std::string url;
    std::string name;
    std::string value;
    std::string href;
  };
  const std::vector<Case> cases = {
      {"http://pos:5199/", "_t", "1700000000", "http://pos:5199/?_t=1700000000"},
      {"http://pos:5199/app/?a=1", "_t", "17", "http://pos:5199/app/?a=1&_t=17"},
      {"http://pos:5199/?", "_t", "1", "http://pos:5199/?_t=1"},
      // A re-serialised query would turn "%7E~" into "%7E%7E" and "a b" into "a+b".
      {"http://a/?x=%7E~&y=a%20b", "_t", "1", "http://a/?x=%7E~&y=a%20b&_t=1"},
      {"http://a/#frag", "_t", "1", "http://a/?_t=1#frag"},
      {"http://a/", "a b", "c&d=\xC3\xA9~*", "http://a/?a+b=c%26d%3D%C3%A9%7E*"},
      {"sc:opaque", "_t", "1", "sc:opaque?_t=1"},
  };
  for (const auto& c : cases) {
    Url url = parsed(c.url);
    url.append_query_pair(c.name, c.value);
    EXPECT_EQ(url.href(), c.href) << c.url;
    // The result is what parsing it again gives.
    EXPECT_EQ(parsed(url.href()).href(), url.href());
  }
}

}  // namespace
}  // namespace orvane
