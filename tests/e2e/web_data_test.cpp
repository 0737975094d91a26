// The program's website data across a restart: cookies last as long as the server asked,
// session cookies end with the program, and the cookie store is the user's alone.

#include <sys/stat.h>

#include <set>

#include "terminal_test.h"

namespace e2e {
namespace {

using nlohmann::json;
using Cookies = std::set<std::string>;

// The pairs of a Cookie header, in any order.
Cookies cookies_of(const std::string& header) {
  Cookies pairs;
  for (std::size_t start = 0; start < header.size();) {
    const std::size_t end = std::min(header.find("; ", start), header.size());
    pairs.insert(header.substr(start, end - start));
    start = end + 2;
  }
  return pairs;
}

// The permission bits of a path, or -1 when it is not of the kind asked.
int mode_of(const fs::path& path, bool directory) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return -1;
  if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

class WebData : public TerminalTest {
 protected:
  fs::path website_data() const { return sandbox_.root() / "data" / "com.orvanepos.terminal"; }

  // The first request for the page at `path` after the first `skip` requests, once it has
  // come (the main window's address carries a query of its own).
  json request_for(FakeShop& shop, const std::string& path, std::size_t skip) {
    json found;
    wait_until(
        [&] {
          const json all = shop.requests();
          for (std::size_t i = skip; i < all.size(); ++i) {
            const std::string target = all[i]["target"];
            if (all[i]["method"] == "GET" && target.substr(0, target.find('?')) == path) {
              found = all[i];
              return true;
            }
          }
          return false;
        },
        60s, kLookEvery);
    return found;
  }
};

TEST_F(WebData, CookiesWithAnEndComeBackAfterARestartAndSessionCookiesDoNot) {
  FakeShop shop;
  write_file(sandbox_.server_txt(), shop.origin() + "/cookies");
  start();
  json seen;
  ASSERT_TRUE(wait_until(
      [&] {
        for (const auto& o : shop.observed()) {
          if (o.is_object() && o.value("page", "") == "cookies") seen = o;
        }
        return !seen.is_null();
      },
      60s, kLookEvery))
      << "the cookie page never reported";
  EXPECT_EQ(cookies_of(seen["cookie"]), (Cookies{"kept=remembered", "session=this-run"}))
      << "the HttpOnly cookie is not the script's to see";
  ASSERT_TRUE(wait_window("Cookie Shop"));

  x_.request_close(*x_.find("Cookie Shop"));
  ASSERT_EQ(terminal_.wait_exit(60s), 0);
  ASSERT_TRUE(wait_until([&] { return program_processes().empty(); }, 30s, kLookEvery))
      << "the web processes outlived the program";
  EXPECT_EQ(mode_of(website_data(), true), 0700);
  EXPECT_EQ(mode_of(website_data() / "cookies.sqlite", false), 0600);

  // The next start opens another page of the shop, which gets what was kept.
  write_file(sandbox_.server_txt(), shop.url());
  const std::size_t before = shop.requests().size();
  start();
  const json page = request_for(shop, "/", before);
  ASSERT_FALSE(page.is_null()) << "the second start never asked for the page: "
                               << shop.requests().dump();
  EXPECT_EQ(cookies_of(page["cookie"]), (Cookies{"hidden=refresh-token", "kept=remembered"}));
  EXPECT_EQ(mode_of(website_data() / "cookies.sqlite", false), 0600);
}

// An earlier version left the folder as WebKit makes it (0755); a copied-back store may be
// 0644. Both are narrowed, and what they hold stays.
TEST_F(WebData, AWideFolderAndStoreAreNarrowedAndKeepWhatTheyHold) {
  fs::create_directories(website_data() / "storage");
  write_file(website_data() / "storage" / "older", "kept");
  write_file(website_data() / "cookies.sqlite", "");
  ASSERT_EQ(::chmod(website_data().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((website_data() / "cookies.sqlite").c_str(), 0644), 0);
  FakeShop shop;
  write_file(sandbox_.server_txt(), shop.url());
  start();
  ASSERT_TRUE(wait_window(kShopTitle));
  EXPECT_EQ(mode_of(website_data(), true), 0700);
  EXPECT_EQ(mode_of(website_data() / "cookies.sqlite", false), 0600);
  EXPECT_EQ(read_text(website_data() / "storage" / "older"), "kept");
}

}  // namespace
}  // namespace e2e
