#include <gtest/gtest.h>

#include <brotli/decode.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/page_table.h"
#include "shell/embedded_pages.h"

namespace orvane {
namespace {

std::string source_page(const std::string& name) {
  std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/no-frontend/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string as_text(const std::vector<unsigned char>& bytes) {
  return {bytes.begin(), bytes.end()};
}

std::string served(const shell::EmbeddedPages& pages, std::string_view request_path) {
  auto page = shell::serve_embedded_page(pages, request_path);
  return page ? as_text(*page) : std::string("<not found>");
}

TEST(PageTableTest, HoldsTheThreePagesInOrderAsBrotliOfTheirSourceBytes) {
  shell::EmbeddedPages pages = make_embedded_pages();
  const auto& entries = pages.list_pages();
  ASSERT_EQ(entries.size(), 3u);
  const char* names[] = {"setup.html", "splash.html", "index.html"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(entries[i].path, std::string("/") + names[i]);
    std::string expected = source_page(names[i]);
    ASSERT_FALSE(expected.empty());

    // The stored data is one Brotli stream in its own right, whoever reads it.
    std::vector<uint8_t> out(expected.size() + 64);
    size_t out_size = out.size();
    ASSERT_EQ(BrotliDecoderDecompress(entries[i].brotli.size(), entries[i].brotli.data(), &out_size,
                                      out.data()),
              BROTLI_DECODER_RESULT_SUCCESS);
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out_size)),
              expected);
    EXPECT_LT(entries[i].brotli.size(), expected.size());

    auto found = pages.find_page(entries[i].path);
    ASSERT_TRUE(found);
    EXPECT_EQ(as_text(*found), expected);
  }
}

TEST(PageTableTest, PagesKeepTheirLineEndsAndEncoding) {
  shell::EmbeddedPages pages = make_embedded_pages();
  std::string index = as_text(*pages.find_page("/index.html"));
  EXPECT_EQ(index, "<!doctype html><html><body></body></html>\n");
  EXPECT_EQ(index.size(), 42u);

  for (const char* key : {"/setup.html", "/splash.html"}) {
    SCOPED_TRACE(key);
    std::string page = as_text(*pages.find_page(key));
    ASSERT_GE(page.size(), 2u);
    EXPECT_EQ(page.substr(page.size() - 2), "\r\n");
    EXPECT_NE(page.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    for (size_t i = 0; i < page.size(); ++i) {
      if (page[i] == '\n') {
        ASSERT_TRUE(i > 0 && page[i - 1] == '\r') << "bare LF at " << i;
      }
      if (page[i] == '\r') {
        ASSERT_TRUE(i + 1 < page.size() && page[i + 1] == '\n') << "bare CR at " << i;
      }
    }
  }
}

TEST(PageTableTest, PagesLoadNothingElse) {
  shell::EmbeddedPages pages = make_embedded_pages();
  for (const auto& entry : pages.list_pages()) {
    SCOPED_TRACE(std::string(entry.path));
    std::string page = as_text(*pages.find_page(entry.path));
    for (const char* outside : {"src=", "href=", "<link", "@import", "url(", "@font-face"}) {
      EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    }
  }
  std::string splash = as_text(*pages.find_page("/splash.html"));
  EXPECT_EQ(splash.find("<script"), std::string::npos);
  EXPECT_NE(splash.find("<title>Orvane</title>"), std::string::npos);
  EXPECT_NE(splash.find("Starting Orvane POS\xE2\x80\xA6"), std::string::npos);
  std::string setup = as_text(*pages.find_page("/setup.html"));
  EXPECT_NE(setup.find("<title>Orvane \xE2\x80\x94 Server Setup</title>"), std::string::npos);
}

TEST(PageTableTest, FindPageMatchesWholeKeysExactly) {
  shell::EmbeddedPages pages = make_embedded_pages();
  for (const char* key : {"setup.html", "/Setup.html", "/setup.htm", "/setup.html/", "", "/",
                          "/splash", "//setup.html"}) {
    EXPECT_FALSE(pages.find_page(key)) << '"' << key << '"';
  }
  EXPECT_FALSE(pages.find_page(std::string_view("/index.html\0", 12)));
}

TEST(PageTableTest, EveryFindGivesABufferOfItsOwn) {
  shell::EmbeddedPages pages = make_embedded_pages();
  auto first = pages.find_page("/splash.html");
  auto second = pages.find_page("/splash.html");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->data(), second->data());
  (*first)[0] = 'X';
  EXPECT_EQ(second->at(0), '<');
  EXPECT_EQ(pages.find_page("/splash.html")->at(0), '<');
}

TEST(PageTableTest, NoPolicyHashesForAnyPage) {
  shell::EmbeddedPages pages = make_embedded_pages();
  for (const char* key : {"/setup.html", "/splash.html", "/index.html", "/nothing", ""}) {
    EXPECT_TRUE(pages.page_policy_hashes(key).empty()) << key;
  }
}

struct RequestCase {
  const char* request_path;  // as the web view hands it over, still percent-encoded
  const char* page;          // the source file it must receive
};

TEST(PageRequestTest, RequestsFindTheirPages) {
  const RequestCase cases[] = {
      {"/setup.html", "setup.html"},
      {"/setup", "setup.html"},
      {"/setup.html/", "setup.html"},
      {"/setup/", "setup.html"},
      {"/setup%2Ehtml", "setup.html"},
      {"/setup%2ehtml", "setup.html"},
      {"/%73etup.html", "setup.html"},
      {"//setup.html", "setup.html"},
      {"/%2Fsetup.html", "setup.html"},
      {"/splash.html", "splash.html"},
      {"/splash", "splash.html"},
      {"/index.html", "index.html"},
      {"/index", "index.html"},
      {"/", "index.html"},
      {"", "index.html"},
      {"/favicon.ico", "index.html"},
      {"/Setup.html", "index.html"},
      {"/SETUP", "index.html"},
      {"/setup.html//", "index.html"},
      {"/no/such/page", "index.html"},
      {"/%FF%FE", "index.html"},
      {"/setup.html%", "index.html"},
      {"/setup.html%2", "index.html"},
      {"/setup.html%00", "index.html"},
  };
  shell::EmbeddedPages pages = make_embedded_pages();
  for (const RequestCase& c : cases) {
    EXPECT_EQ(served(pages, c.request_path), source_page(c.page))
        << "request \"" << c.request_path << '"';
  }
}

// Stored streams of the real pages under other keys show which key each request tries first.
TEST(PageRequestTest, TriesThePathThenHtmlThenFolderIndexThenRootIndex) {
  shell::EmbeddedPages real = make_embedded_pages();
  auto setup = real.list_pages()[0].brotli;
  auto splash = real.list_pages()[1].brotli;
  auto index = real.list_pages()[2].brotli;
  const std::string kSetup = source_page("setup.html");
  const std::string kSplash = source_page("splash.html");
  const std::string kIndex = source_page("index.html");

  shell::EmbeddedPages all({{"/a", index},
                            {"/a.html", splash},
                            {"/a/index.html", setup},
                            {"/index.html", index},
                            {"/\xE2\x80\xA6", splash},
                            {"/b\uFFFDc", setup}});
  EXPECT_EQ(served(all, "/a"), kIndex);
  EXPECT_EQ(served(all, "/a/"), kIndex);
  EXPECT_EQ(served(all, "/%E2%80%A6"), kSplash);  // UTF-8 survives decoding
  EXPECT_EQ(served(all, "/b%FFc"), kSetup);       // a stray byte becomes U+FFFD

  shell::EmbeddedPages no_plain(
      {{"/a.html", splash}, {"/a/index.html", setup}, {"/index.html", index}});
  EXPECT_EQ(served(no_plain, "/a"), kSplash);

  shell::EmbeddedPages folder_only({{"/a/index.html", setup}, {"/index.html", index}});
  EXPECT_EQ(served(folder_only, "/a"), kSetup);
  EXPECT_EQ(served(folder_only, "/a/"), kSetup);

  shell::EmbeddedPages nothing({{"/a.html", splash}});
  EXPECT_EQ(served(nothing, "/b"), "<not found>");
  EXPECT_EQ(served(nothing, "/"), "<not found>");
}

TEST(PageRequestTest, ADamagedStreamCountsAsAMissingPage) {
  shell::EmbeddedPages real = make_embedded_pages();
  static const unsigned char kGarbage[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x12};
  auto setup = real.list_pages()[0].brotli;
  auto index = real.list_pages()[2].brotli;
  std::vector<unsigned char> padded(index.begin(), index.end());
  padded.push_back(0);

  shell::EmbeddedPages damaged({{"/setup.html", setup.first(setup.size() / 2)},
                                {"/splash.html", {kGarbage, sizeof kGarbage}},
                                {"/padded.html", padded},
                                {"/index.html", index}});
  EXPECT_FALSE(damaged.find_page("/setup.html"));   // cut short
  EXPECT_FALSE(damaged.find_page("/splash.html"));  // not Brotli at all
  EXPECT_FALSE(damaged.find_page("/padded.html"));  // stray bytes after the stream
  EXPECT_EQ(served(damaged, "/splash.html"), source_page("index.html"));
  EXPECT_EQ(served(damaged, "/setup"), source_page("index.html"));

  shell::EmbeddedPages no_index({{"/index.html", {kGarbage, sizeof kGarbage}}});
  EXPECT_EQ(served(no_index, "/anything"), "<not found>");
}

}  // namespace
}  // namespace orvane
