// Our parser against Node's built-in URL on a corpus of awkward inputs.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/url.h"

namespace orvane {
namespace {

struct Case {
  std::string input;
  std::optional<std::string> base;
  std::vector<std::pair<std::string, std::string>> set;  // setter name and value, in order
};

// A label of 10 non-ASCII letters and 60 ASCII ones, 80 bytes once converted.
std::string long_unicode_label_url() {
  std::string url = "http://a";
  for (int i = 0; i < 10; ++i) url += "\xC3\xA4";
  return url + std::string(60, 'b') + ".com/";
}

const std::vector<Case>& corpus() {
  static const std::vector<Case> cases = [] {
    std::vector<Case> c;
    const auto add = [&](std::vector<std::string> inputs, std::optional<std::string> base = {}) {
      for (auto& in : inputs) c.push_back({std::move(in), base, {}});
    };
    // IPv4: hex, octal, short forms, overflow, trailing dot, the "ends in a number" rule.
    add({"http://0x7f.1/",
         "http://0x7F000001/",
         "http://017700000001/",
         "http://127.1/",
         "http://127.0.1/",
         "http://1.2.3.4.5/",
         "http://1.2.3.256/",
         "http://4294967295/",
         "http://4294967296/",
         "http://0x100000000/",
         "http://00000000000000000000001/",
         "http://0x/",
         "http://0x.0x.0x.0x/",
         "http://1.2.3.09/",
         "http://foo.09/",
         "http://09.foo/",
         "http://1.2.3.4./",
         "http://1.2.3.4../",
         "http://%30x7f.1/",
         "http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1/",
         "http://0300.0250.0.1/",
         "http://256.256.256.256.256/",
         "http://1.0x/",
         "http://foo.0x1g/",
         "http://.1/",
         "http://1..2/",
         "http://999999999999999999999/",
         "foo://0x7f.1/",
         "http://0xffffffff/",
         "http://1.2.0xffff/",
         "http://1.0x1000000/"});
    // IPv6: compression, the dotted form, bad forms.
    add({"http://[::1]/",
         "http://[0:0:0:0:0:0:0:1]/",
         "http://[1:0:0:0:0:0:0:0]/",
         "http://[1::]/",
         "http://[::ffff:192.168.0.1]/",
         "http://[::ffff:c0a8:1]/",
         "http://[1:2:3:4:5:6:7:8]/",
         "http://[1:2:3:4:5:6:7:8:9]/",
         "http://[1::2::3]/",
         "http://[::1.2.3.]/",
         "http://[::1.2.3.4.5]/",
         "http://[1:0:0:2:0:0:0:3]/",
         "http://[1:0:0:0:2:0:0:3]/",
         "http://[0:0:1:0:0:1:0:0]/",
         "http://[ABCD::EF]/",
         "http://[::]/",
         "http://[::1]:65535/",
         "http://[::1]:65536/",
         "http://[::1",
         "http://[::1%25eth0]/",
         "foo://[::1]/",
         "foo://[x]/",
         "http://[0::0::0]/",
         "http://[::127.0.0.01]/",
         "http://[1:2:3:4:5:6:1.2.3.4]/",
         "http://[1:2:3:4:5:6:7:1.2.3.4]/",
         "http://[:1]/",
         "http://[1:]/",
         "http://[12345::]/",
         "http://[::1]x/",
         "http://[%3A%3A1]/"});
    // Percent-encoding in each part, and the bytes that must stay as they are.
    add({"http://a/ b\"<>`{}|^", "http://a/?q= \"'<>#f", "foo://a/?q= \"'<>", "http://a/#f \"<>`{}",
         "http://a/%zz%2", "http://a/\xC3\xA9?\xC3\xA9#\xC3\xA9", "http://a/%C3%A9",
         "http://a/\x01\x7F?\x01\x7F#\x01\x7F", "http://a/?%", "sc:a b?c d#e f", "http://a/\\b\\c",
         "foo://a/\\b", "http://a/%2f%2F", "http://a/;=@[]", "sc:\xE2\x82\xAC", "http://a/\xFF\xFE",
         "http://a/?a=\xF0\x9F\x92\xA9", "mailto:someone@example.com?subject=a b"});
    // Dot segments and relative references.
    add({"http://a/b/c/./../../g", "http://a/b/c/%2e%2E/d", "http://a/b/..", "http://a/b/.",
         "http://a/./", "http://a/../../..", "foo://a/b/../c", "foo:/a/../..//b",
         "http://a/b/c/.%2e/", "http://a/b/%2E/c", "foo:/.//x", "foo:////x/../y", "foo://h/..",
         "foo://h/.", "foo://h/a/..", "foo:/.."});
    add({"../g",       "./g",      "g?y",   "#s",    "?y",    "//g",   "g;x=1/../y", "",
         "../../../g", "/./g",     "g.",    ".g",    "..g",   "g/",    "\\\\g\\h",   "http:g",
         "https:g",    "HTTP://G", "  g  ", "\tg\n", "/\\/g", "file:g"},
        "http://a/b/c/d;p?q");
    add({"g", "../g", "#x", "?y", "//h/i", "/j"}, "foo://a/b/c");
    add({"#x", "y", "?z"}, "sc:opaque");
    // User information.
    add({"http://user:pass@host/", "http://us er:pa:ss@host/", "http://@host/", "http://:@host/",
         "http://a@b@c/", "http://user@/", "http://u:p@:80/", "http://a:b@c:29/d",
         "http://%61@host/", "http://\xC3\xBC:\xC3\xB6@host/", "foo://u@h", "http://u:p@host:80/",
         "http://u@:/", "http://a:b:c@d/", "http://a%40b@c/", "http://[::1]@x/"});
    // Ports.
    add({"http://a:80/",
         "http://a:0080/",
         "https://a:443/",
         "https://a:80/",
         "ws://a:80/",
         "wss://a:443/",
         "ftp://a:21/",
         "http://a:65535/",
         "http://a:65536/",
         "http://a:-1/",
         "http://a:1a/",
         "http://a:/",
         "foo://a:80/",
         "file://a:80/",
         "http://a: 80/",
         "http://a:8\t0/",
         "http://a:00000000000000000080/",
         "http://a:99999999999999/",
         "foo://a:/",
         "http://:80/"});
    // Hosts beyond ASCII, and bytes no host may hold.
    add(
        {"http://b\xC3\xBC"
         "cher.de/",
         "http://B\xC3\x9C"
         "CHER.de/",
         "http://xn--bcher-kva.de/",
         "http://\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88/",
         "http://"
         "\xEF\xBC\xA5\xEF\xBC\xB8\xEF\xBC\xA1\xEF\xBC\xAD\xEF\xBC\xB0\xEF\xBC\xAC\xEF\xBC\xA5."
         "com/",
         "http://ex%41mple.com/",
         "http://fa\xC3\x9F.de/",
         "http://\xCF\x82.com/",
         "http://a\xE3\x80\x82"
         "b\xEF\xBC\x8E"
         "c\xEF\xBD\xA1"
         "d/",
         "http://\xE2\x98\x83.net/",
         "http://\xF0\x9F\x92\xA9.la/",
         "http://%F0%9F%92%A9.la/",
         "http://xn--/",
         "http://xn--a.com/",
         "http://ab\xC2\xAD"
         "c/",
         "http://exa mple/",
         "http://ex%20ample/",
         "http://a<b/",
         "http://a%00b/",
         "http://\xEF\xBC\xA1.com",
         "http://XN--BCHER-KVA.de/",
         "http://\xD8\xA7\xD8\xAE\xD8\xAA\xD8\xA8\xD8\xA7\xD8\xB1.com/",
         "http://a\xD7\x90/",
         "http://a_b.c/",
         "http://a..b/",
         "http://.a./",
         "http://%zz/",
         "http://a%2Eb/",
         "http://a|b/",
         "foo://a%2Eb/",
         "foo://\xC3\xBC/",
         "foo://a b/",
         "foo://a<b/",
         "http://\xEF\xBF\xBD/",
         "http://a\xEF\xBF\xBD"
         "b/",
         "http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.com/",
         "http://xn--ls8h.la/",
         "http://\xE2\x80\x8B.com/",
         "http://-a.b-/",
         "http://ab--c/",
         "http://\xC3\xA4-.com/",
         "http://-\xC3\xA4.com/",
         "http://ab--\xC3\xA4.com/",
         "http://a\xCC\x88.com/",
         "http://\xCC\x88"
         "a.com/",
         "http://x\xE2\x80\x8Dy.com/",
         "http://\xD7\x90"
         "1.com/",
         "http://1\xD7\x90.com/",
         "http://xn----zfa.com/",
         "http://\xEF\xBC\x8D\xC3\xA4.com/",
         "http://xn--\xC3\xA4.com/",
         "http://a\xEF\xB9\x92"
         "b/",
         "http://XN----ZFA.com/",
         "http://xn--zca.com/",
         "http://xn--ZCA.com/",
         "http://xn--abc-/",
         "http://\xC4\xB8-\xC3\xA4/",
         "http://\xD7\x90-\xD7\x91.com/",
         "http://-\xD7\x90.com/"});
    // Labels past the DNS limit of 63 bytes, which browsers do not enforce.
    add({long_unicode_label_url(), "http://" + std::string(300, 'a') + ".com/",
         "http://" + std::string(100, 'a') + ".xn--bcher-kva.de/"});
    // Junk.
    add({"",
         " ",
         "http:",
         "http:/",
         "http://",
         "http:///",
         "http://\\\\",
         ":",
         "::",
         "a:",
         "1http://a/",
         "ht tp://a/",
         "http://a/\x00"
         "b",
         "\x00\x1Fhttp://a/\x00 \x1F",
         "http://a/\n\r\t",
         "\xFFhttp://a/",
         "http://\xFF/",
         "//a/b",
         "/a",
         "a",
         "?",
         "#"});
    // Schemes that are not special, and the special ones without slashes.
    add({"foo:bar",
         "foo:/bar",
         "foo://bar",
         "foo://",
         "foo:///",
         "foo://@/",
         "foo://a:b@c",
         "data:text/plain,hi",
         "about:blank",
         "javascript:alert(1)",
         "urn:isbn:123",
         "git+ssh://git@host:22/x.git",
         "blob:https://a.com:443/uuid",
         "blob:http://a/x",
         "blob:ftp://a/x",
         "blob:foo",
         "blob:",
         "sc: x ",
         "sc:x #y",
         "http:a",
         "https:\\\\a\\b",
         "ws:a",
         "wss://a/b?c#d",
         "ftp://a/b;type=i",
         "file:///C:/x",
         "file://host/C|/x",
         "file:C|",
         "file://localhost/x",
         "file://LOCALHOST/x",
         "FILE:///a/../..",
         "file:",
         "file:///",
         "file://a.b/c"});
    add({"C|/x", "/C|", "x", "..", "//h"}, "file:///D:/a/b");
    // Setters: port, pathname, search, hash.
    const auto set = [&](std::string input, std::vector<std::pair<std::string, std::string>> ops) {
      c.push_back({std::move(input), std::nullopt, std::move(ops)});
    };
    set("http://a/", {{"port", "8080"}});
    set("http://a:8080/", {{"port", "80"}});
    set("http://a:8080/", {{"port", ""}});
    set("http://a/", {{"port", "8080abc"}});
    set("http://a/", {{"port", "abc"}});
    set("http://a/", {{"port", "65536"}});
    set("http://a/", {{"port", "\t80\n81"}});
    set("file:///x", {{"port", "8080"}});
    set("foo://a/", {{"port", "21"}});
    set("foo:x", {{"port", "21"}});
    set("http://a/b", {{"pathname", "c d/../e?f#g"}});
    set("http://a/b", {{"pathname", ""}});
    set("foo://a/b", {{"pathname", ""}});
    set("foo:/b", {{"pathname", "//c"}});
    set("foo:x", {{"pathname", "y"}});
    set("http://a/", {{"pathname", "\\x\\..\\y"}});
    set("http://a/", {{"search", "a b#c"}});
    set("http://a/?x", {{"search", ""}});
    set("http://a/", {{"search", "?"}});
    set("foo://a/", {{"search", "'\""}});
    set("http://a/", {{"hash", "a b#c"}});
    set("http://a/#x", {{"hash", ""}});
    set("sc:x #y", {{"hash", ""}});
    set("sc:x ?y", {{"search", ""}});
    set("sc:x ?y#z", {{"search", ""}});
    set("http://a/", {{"hash", "#"}});
    return c;
  }();
  return cases;
}

// Inputs where Node and we disagree on purpose or for a reason we accept; each must still
// disagree, so the list cannot go stale.
const std::map<std::string, std::string>& known_differences() {
  static const std::map<std::string, std::string> list = {
      {"http://a\xD7\x90/",
       "Node skips the bidi rule, which refuses a left-to-right label "
       "that holds a right-to-left letter"},
      {"http://1\xD7\x90.com/",
       "Node skips the bidi rule, which refuses a right-to-left label "
       "that starts with a digit"},
      {"http://-\xD7\x90.com/",
       "Node skips the bidi rule, which refuses a right-to-left "
       "label that starts with a hyphen"},
      {"http://xn--abc-/",
       "Node predates the IDNA rule that an A-label must decode to "
       "something beyond ASCII"},
      {"foo://h/..",
       "Node drops the path when \"..\" is all a non-special URL's path holds; "
       "the parser leaves an empty segment there, as it does for \".\""},
      {"foo:/..", "as foo://h/.."},
      {long_unicode_label_url(),
       "libidn2 holds a converted label to the DNS limit of 63 "
       "bytes, which browsers do not"},
  };
  return list;
}

std::optional<std::filesystem::path> find_node() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::filesystem::path dir(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    const auto candidate = dir / "node";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

nlohmann::json ours(const Case& c) {
  std::optional<Url> base;
  if (c.base) {
    auto parsed = Url::parse(*c.base);
    if (!parsed) return {{"failure", true}};
    base = *parsed;
  }
  auto url = Url::parse(c.input, base ? &*base : nullptr);
  if (!url) return {{"failure", true}};
  for (const auto& [name, value] : c.set) {
    if (name == "port") url->set_port(value);
    if (name == "pathname") url->set_pathname(value);
    if (name == "search") url->set_search(value);
    if (name == "hash") url->set_hash(value);
  }
  return {{"href", url->href()},         {"origin", url->origin().serialize()},
          {"protocol", url->protocol()}, {"username", url->username()},
          {"password", url->password()}, {"host", url->host()},
          {"hostname", url->hostname()}, {"port", url->port()},
          {"pathname", url->pathname()}, {"search", url->search()},
          {"hash", url->hash()}};
}

// Runs the script on the corpus; null when Node could not run it.
nlohmann::json node_results(const std::filesystem::path& node) {
  nlohmann::json input = nlohmann::json::array();
  for (const auto& c : corpus()) {
    nlohmann::json set = nlohmann::json::array();
    for (const auto& [name, value] : c.set) set.push_back({name, value});
    input.push_back({{"input", c.input},
                     {"base", c.base ? nlohmann::json(*c.base) : nlohmann::json(nullptr)},
                     {"set", set}});
  }
  char name[] = "/tmp/orvane-url-corpus-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) return nullptr;
  ::close(fd);
  // Invalid UTF-8 reaches Node as U+FFFD, as a browser would decode it.
  { std::ofstream(name) << input.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }
  const std::string command =
      "'" + node.string() + "' '" ORVANE_URL_NODE_SCRIPT "' '" + std::string(name) + "'";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "re")) {
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
    if (::pclose(pipe) != 0) output.clear();
  }
  ::unlink(name);
  return nlohmann::json::parse(output, nullptr, false);
}

TEST(UrlAgainstNode, CorpusMatches) {
  const auto node = find_node();
  if (!node) GTEST_SKIP() << "node is not installed";
  const auto theirs = node_results(*node);
  ASSERT_TRUE(theirs.is_array()) << "node did not run the script";
  ASSERT_EQ(theirs.size(), corpus().size());
  for (std::size_t i = 0; i < corpus().size(); ++i) {
    const auto& c = corpus()[i];
    const auto mine = ours(c);
    std::string label =
        nlohmann::json(c.input).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (c.base) label += " against " + *c.base;
    for (const auto& [name, value] : c.set) label += " with " + name + "=" + value;
    if (known_differences().contains(c.input)) {
      EXPECT_NE(mine, theirs[i]) << "listed as a known difference but matches now: " << label;
    } else {
      EXPECT_EQ(mine.dump(), theirs[i].dump()) << label;
    }
  }
}

}  // namespace
}  // namespace orvane
