// The embedded-page table and how a request path finds its page.

#include <gtest/gtest.h>

#include "pages.h"
#include "shell/embedded_pages.h"

namespace orvane::shell {
namespace {

std::string text(const std::optional<std::vector<unsigned char>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

// Each page is compressed with test::brotli once per test. The table keeps the order given here,
// which the list test relies on.
class Pages : public ::testing::Test {
 protected:
  std::vector<unsigned char> setup_ = test::brotli("setup\r\n");
  std::vector<unsigned char> splash_ = test::brotli("splash\r\n");
  std::vector<unsigned char> index_ = test::brotli("<!doctype html><html><body></body></html>\n");
  std::vector<unsigned char> folder_ = test::brotli("folder index");
  std::vector<unsigned char> unicode_ = test::brotli("unicode");
  // The last key holds raw UTF-8 bytes, which the percent-encoded request row must decode to byte
  // for byte.
  EmbeddedPages table_{{{"/setup.html", setup_},
                        {"/splash.html", splash_},
                        {"/index.html", index_},
                        {"/docs/index.html", folder_},
                        {"/\xC3\xA9t\xC3\xA9.html", unicode_}}};
};

// A path resolves by exact key, then with ".html" added, then without a trailing slash, then as a
// folder's "/index.html", after percent-decoding ("%2E", "%73"). Wrong case, unknown names, bytes
// that are not UTF-8 ("%FF%FE") and a cut-off escape ("%") all fall back to "/index.html", as does
// the empty path.
TEST_F(Pages, ARequestPathFindsItsPage) {
  const std::pair<const char*, const char*> rows[] = {
      {"/setup.html", "setup\r\n"},
      {"/setup", "setup\r\n"},
      {"/setup.html/", "setup\r\n"},
      {"/setup%2Ehtml", "setup\r\n"},
      {"/%73etup", "setup\r\n"},
      {"/splash.html", "splash\r\n"},
      {"/docs", "folder index"},
      {"/docs/", "folder index"},
      {"/%C3%A9t%C3%A9", "unicode"},
      {"/", "<!doctype html><html><body></body></html>\n"},
      {"", "<!doctype html><html><body></body></html>\n"},
      {"/Setup.html", "<!doctype html><html><body></body></html>\n"},
      {"/favicon.ico", "<!doctype html><html><body></body></html>\n"},
      {"/%FF%FE", "<!doctype html><html><body></body></html>\n"},
      {"/setup.html%", "<!doctype html><html><body></body></html>\n"},
  };
  for (const auto& [path, expected] : rows)
    EXPECT_EQ(text(serve_embedded_page(table_, path)), expected) << path;
}

TEST_F(Pages, NotFoundWhenNothingAndNoIndexMatches) {
  // Without an "/index.html" there is no fallback, so an unmatched path gives nothing while the
  // ".html" rule still finds "/setup.html".
  EmbeddedPages no_index{{{"/setup.html", setup_}}};
  EXPECT_FALSE(serve_embedded_page(no_index, "/other").has_value());
  EXPECT_TRUE(serve_embedded_page(no_index, "/setup").has_value());
}

TEST_F(Pages, ADamagedStreamCountsAsAMissingPage) {
  // A stream cut in half and one with a trailing zero byte both fail to decompress. Serving such a
  // page falls back to the index page rather than to nothing.
  std::vector<unsigned char> damaged(setup_.begin(), setup_.begin() + setup_.size() / 2);
  std::vector<unsigned char> trailing = setup_;
  trailing.push_back(0);
  EmbeddedPages table{
      {{"/splash.html", damaged}, {"/setup.html", trailing}, {"/index.html", index_}}};
  EXPECT_FALSE(table.find_page("/splash.html").has_value());
  EXPECT_FALSE(table.find_page("/setup.html").has_value());
  EXPECT_EQ(text(serve_embedded_page(table, "/splash.html")),
            "<!doctype html><html><body></body></html>\n");
}

// Writing into one result must not change another result or a later lookup, so each lookup
// decompresses into a fresh buffer.
TEST_F(Pages, EveryLookUpGetsABufferOfItsOwn) {
  auto a = table_.find_page("/setup.html");
  auto b = table_.find_page("/setup.html");
  ASSERT_TRUE(a && b);
  (*a)[0] = 'X';
  EXPECT_EQ(text(b), "setup\r\n");
  EXPECT_EQ(text(table_.find_page("/setup.html")), "setup\r\n");
  // find_page does no path resolution: without the leading slash the key is not found.
  EXPECT_FALSE(table_.find_page("setup.html").has_value()) << "keys match byte for byte";
}

TEST_F(Pages, ListAndPolicyHashes) {
  // list_pages keeps construction order, so index 2 is the third entry, "/index.html".
  ASSERT_EQ(table_.list_pages().size(), 5u);
  EXPECT_EQ(table_.list_pages()[0].path, "/setup.html");
  EXPECT_EQ(table_.list_pages()[2].path, "/index.html");
  EXPECT_TRUE(table_.page_policy_hashes("/setup.html").empty());
  // The second argument holds hashes shared by every page and the third holds per-page hashes. A
  // page gets the shared ones first and then its own, and an unknown page gets only the shared
  // ones.
  EmbeddedPages hashed({}, {"all"}, {{"/a.html", {"a"}}});
  EXPECT_EQ(hashed.page_policy_hashes("/a.html"), (std::vector<std::string>{"all", "a"}));
  EXPECT_EQ(hashed.page_policy_hashes("/b.html"), (std::vector<std::string>{"all"}));
}

TEST_F(Pages, LargePagesDecompressWhole) {
  // Every seventh character becomes a letter ('a' + i % 26; at i = 7 that is 'h'), so the
  // 200000-byte input is less uniform than a single repeated byte.
  std::string big(200000, 'x');
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  auto data = test::brotli(big);
  EXPECT_EQ(text(brotli_decompress(data)), big);
}

}  // namespace
}  // namespace orvane::shell
