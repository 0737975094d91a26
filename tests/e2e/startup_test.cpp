// How the program finds its server at start and what the shop's page then sees.

#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "terminal_test.h"

namespace e2e {
namespace {

nlohmann::json expected_global(bool own_page) {
  if (!own_page) return {{"version", kVersion}, {"registration", nullptr}, {"machine", nullptr}};
  return {{"version", kVersion}, {"registration", nullptr}, {"machine", "E2E-TILL"}};
}

// The page requests of the main window: the address with the "_t" pair and our user agent.
void expect_spa_requested(FakeShop& shop) {
  const std::regex first_url(R"(/\?_t=[0-9]+)");
  bool found = false;
  for (const auto& r : shop.requests()) {
    if (r["method"] == "GET" && std::regex_match(r["target"].get<std::string>(), first_url)) {
      EXPECT_EQ(r["userAgent"], kUserAgent);
      found = true;
    }
  }
  EXPECT_TRUE(found) << shop.requests().dump(1);
}

TEST_F(TerminalTest, TheSavedAddressOpensTheShopsPageWithTheTerminalsGlobal) {
  FakeShop shop;
  write_file(sandbox_.server_txt(), shop.url());
  start();

  const auto seen = wait_observation(shop);
  ASSERT_FALSE(seen.is_null()) << "the page never reported";
  expect_spa_requested(shop);
  EXPECT_EQ(seen["origin"], shop.origin());
  EXPECT_EQ(seen["userAgent"], kUserAgent);
  EXPECT_TRUE(seen["present"].get<bool>());
  EXPECT_TRUE(seen["frozen"].get<bool>());
  EXPECT_EQ(seen["global"], expected_global(true));

  // The page's title becomes the window's; the address file stays as it was.
  EXPECT_TRUE(wait_window(kShopTitle));
  EXPECT_EQ(read_text(sandbox_.server_txt()), shop.url());
  EXPECT_TRUE(terminal_.running());
}

TEST_F(TerminalTest, AnAdministratorsMachineFileWinsOverTheSavedAddress) {
  if (auto why = root_unavailable()) GTEST_SKIP() << *why;
  FakeShop machine_shop;
  FakeShop saved_shop;
  write_file(sandbox_.machine_file(), "  " + machine_shop.url() + "\r\n");
  write_file(sandbox_.server_txt(), saved_shop.url());
  start(true);

  const auto seen = wait_observation(machine_shop);
  ASSERT_FALSE(seen.is_null()) << "the machine-wide server never got the page";
  EXPECT_EQ(seen["global"], expected_global(true));
  EXPECT_TRUE(saved_shop.requests().empty()) << saved_shop.requests().dump(1);
  // The machine-wide address is never copied into the user's file.
  EXPECT_EQ(read_text(sandbox_.server_txt()), saved_shop.url());
}

struct Refusal {
  const char* name;
  // Puts an untrusted server-url.txt pointing at `url` in place; answers the expected line.
  std::string (*prepare)(const fs::path& machine_file, const std::string& url);
  // Whether the program must see the test's own files as root's.
  bool as_root;
};

const Refusal kRefusals[] = {
    // Root hands the file to somebody else; a normal user's own file is somebody else's.
    {"ForeignOwner",
     [](const fs::path& file, const std::string& url) {
       write_file(file, url);
       uid_t owner = ::geteuid();
       if (owner == 0) {
         owner = 1234;
         EXPECT_EQ(::chown(file.c_str(), owner, owner), 0);
       }
       return "ignoring " + file.string() + ": owned by " + std::to_string(owner) + " (not root)";
     },
     false},
    // Refused even though it leads to root's own file.
    {"Symlink",
     [](const fs::path& file, const std::string& url) {
       const auto target = file.parent_path() / "real-server-url.txt";
       write_file(target, url);
       fs::create_symlink(target, file);
       return "ignoring " + file.string() + ": it is a symlink";
     },
     true},
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class RefusedMachineFile : public TerminalTest, public testing::WithParamInterface<Refusal> {};

TEST_P(RefusedMachineFile, IsLoggedAndTheSavedAddressIsUsed) {
  if (GetParam().as_root)
    if (auto why = root_unavailable()) GTEST_SKIP() << *why;
  FakeShop untrusted;
  FakeShop saved_shop;
  const std::string line = GetParam().prepare(sandbox_.machine_file(), untrusted.url());
  write_file(sandbox_.server_txt(), saved_shop.url());
  start(GetParam().as_root);

  const auto seen = wait_observation(saved_shop);
  ASSERT_FALSE(seen.is_null()) << "the saved server never got the page";
  EXPECT_TRUE(sandbox_.log_has(line)) << line;
  EXPECT_TRUE(untrusted.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(MachineFile, RefusedMachineFile, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalTest, AServerThatComesUpLateIsWaitedForBehindTheSplashWindow) {
  ReservedPort port;
  write_file(sandbox_.server_txt(), "http://127.0.0.1:" + std::to_string(port.port()) + "/");
  start();
  ASSERT_TRUE(wait_window(kSplashTitle)) << "no splash window while the server is down";
  EXPECT_FALSE(x_.find(kShopTitle));

  port.release();
  FakeShop shop(port.port());
  const auto seen = wait_observation(shop);
  ASSERT_FALSE(seen.is_null()) << "the main window never opened";
  EXPECT_EQ(seen["global"], expected_global(true));
  EXPECT_TRUE(wait_until([&] { return !x_.find(kSplashTitle); }, 30s, kLookEvery)) << "the splash stayed";
  EXPECT_TRUE(terminal_.running());
}

TEST_F(TerminalTest, AServerThatStaysDownEndsInTheUnreachableDialogWhoseDismissalExits) {
  ReservedPort port;
  const std::string url = "http://127.0.0.1:" + std::to_string(port.port()) + "/";
  write_file(sandbox_.server_txt(), url);
  start();
  ASSERT_TRUE(wait_window(kSplashTitle));
  ASSERT_TRUE(wait_window("Server unreachable", 120s));
  // The splash window stays behind the dialog.
  EXPECT_TRUE(x_.find(kSplashTitle));

  x_.request_close(*x_.find("Server unreachable"));
  EXPECT_EQ(terminal_.wait_exit(30s), std::optional<int>(0));
}

}  // namespace
}  // namespace e2e
