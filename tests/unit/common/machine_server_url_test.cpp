/*
 * Tests load_machine_server_url, which reads server-url.txt under the machine data folder and
 * returns the normalised address or nothing. The fixture creates the file's folder, and write
 * plants files owned by root unless told otherwise. Cases needing root run inside test::as_root
 * and skip the test when it returns a reason. A refused owner or link leaves a log line, while
 * empty, unparseable or missing content does not.
 */
#include "common/machine_server_url.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host_test_env.h"
#include "support/owned_file.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

class MachineServerUrlTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(file().parent_path());
  }

  fs::path file() const { return home_.program_data() / "Orvane" / "config" / "server-url.txt"; }
  void write(const fs::path& path, const std::string& bytes,
             test::Owner owner = test::Owner::Root) {
    test::write_owned(path, bytes, owner);
  }
  std::vector<std::string> log() const { return home_.log_messages(); }
  // Returns the href so failures print readable text.
  std::optional<std::string> loaded() {
    auto url = load_machine_server_url();
    return url ? std::optional(url->href()) : std::nullopt;
  }
  test::PrivateHome home_{test::PrivateHome::MachineFolder::inside};
  const fs::path root_ = home_.root();
};

TEST_F(MachineServerUrlTest, AnAdministratorsAddressIsNormalised) {
  // A set result is a reason handed to GTEST_SKIP before the log is checked.
  const auto skipped = test::as_root([&] {
    write(file(), "  pos-server:8080 \r\n");
    EXPECT_EQ(loaded(), std::optional<std::string>("http://pos-server:8080/"));
  });
  if (skipped) GTEST_SKIP() << *skipped;
  EXPECT_TRUE(log().empty());
}

TEST_F(MachineServerUrlTest, UnusableContentIsSkippedSilently) {
  const auto skipped = test::as_root([&] {
    for (const std::string& bytes : {std::string(" \t\r\n"), std::string(),
                                     std::string("h\0t\0t\0p\0:\0/\0/\0p\0", 16),  // UTF-16
                                     std::string("pos/next?u=http://x"), std::string("\xff\xfe")}) {
      write(file(), bytes);
      EXPECT_EQ(loaded(), std::nullopt);
    }
  });
  if (skipped) GTEST_SKIP() << *skipped;
  EXPECT_TRUE(log().empty());
}

TEST_F(MachineServerUrlTest, UntrustedFilesAreLoggedAndSkipped) {
  write(file(), "http://evil:5199/", test::Owner::Foreign);
  EXPECT_EQ(loaded(), std::nullopt);
  fs::remove(file());
  // A link is refused even when it leads to root's own file.
  const auto skipped = test::as_root([&] {
    const auto target = root_ / "admin.txt";
    write(target, "http://pos:5199/");
    fs::create_symlink(target, file());
    EXPECT_EQ(loaded(), std::nullopt);
  });
  if (skipped) GTEST_SKIP() << *skipped;

  // The log lines follow the order of the refusals above, the foreign owner's uid printed first.
  const std::string path = file().string();
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "ignoring " + path + ": owned by " + std::to_string(test::foreign_uid()) +
                           " (not root)",
                       "ignoring " + path + ": it is a symlink"}));
}

// A missing file, a dangling link, an unset ProgramData and a ProgramData path holding an invalid
// byte each give nothing. Unlike the refusals above, none of them logs.
TEST_F(MachineServerUrlTest, NoFileNoWord) {
  EXPECT_EQ(loaded(), std::nullopt);
  fs::create_symlink(root_ / "nowhere", file());  // a link that leads nowhere
  EXPECT_EQ(loaded(), std::nullopt);
  fs::remove(file());
  write(root_ / "elsewhere.txt", "http://pos:5199/");
  ::unsetenv("ProgramData");
  EXPECT_EQ(loaded(), std::nullopt);
  ::setenv("ProgramData", (root_.string() + "/\xff").c_str(), 1);
  EXPECT_EQ(loaded(), std::nullopt);
  EXPECT_TRUE(log().empty());
}

}  // namespace
}  // namespace orvane
