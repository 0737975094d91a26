/*
 * Tests load_machine_server_url inside a throwaway directory. HOME, XDG_CONFIG_HOME and
 * ProgramData all point into a fresh mkdtemp tree, so the address file lives under
 * programdata/Orvane/config and the debug log under config/Orvane/Terminal. Each test writes the
 * file with a chosen owner, then checks both the loaded href and the log text. A usable address is
 * trimmed and normalised, unusable content yields nothing without a log line, and a file with a
 * foreign owner or a symlink is refused with a logged reason.
 */
#include "terminal/machine_server_url.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvane {
namespace {

namespace fs = std::filesystem;

class MachineServerUrlTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvane-machine-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
    root_ = ::mkdtemp(tmpl);
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("ProgramData", (root_ / "programdata").c_str(), 1);
    // Only the folder is made. The file itself stays absent until a test writes it.
    fs::create_directories(file().parent_path());
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path file() const { return root_ / "programdata" / "Orvane" / "config" / "server-url.txt"; }
  // The owner defaults to uid 0 and the group is always 0. The ASSERT stops the test when
  // ownership cannot be set.
  void write(const fs::path& path, const std::string& bytes, uid_t owner = 0) {
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_EQ(::chown(path.c_str(), owner, 0), 0);
  }
  // Reads the log that the loader writes below XDG_CONFIG_HOME. When no log file exists the stream
  // yields nothing, so the result is "".
  std::string log() const {
    std::ifstream in(root_ / "config" / "Orvane" / "Terminal" / "debug.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::optional<std::string> loaded() {
    auto url = load_machine_server_url();
    return url ? std::optional(url->href()) : std::nullopt;
  }
  fs::path root_;
};

TEST_F(MachineServerUrlTest, AnAdministratorsAddressIsNormalised) {
  write(file(), "  pos-server:8080 \r\n");
  EXPECT_EQ(loaded(), std::optional<std::string>("http://pos-server:8080/"));
  EXPECT_EQ(log(), "");
}

TEST_F(MachineServerUrlTest, UnusableContentIsSkippedSilently) {
  // Whitespace only, empty, UTF-16, a path carrying a query, and bytes that are not UTF-8 each
  // load nothing.
  for (const std::string& bytes : {std::string(" \t\r\n"), std::string(),
                                   std::string("h\0t\0t\0p\0:\0/\0/\0p\0", 16),  // UTF-16
                                   std::string("pos/next?u=http://x"), std::string("\xff\xfe")}) {
    write(file(), bytes);
    EXPECT_EQ(loaded(), std::nullopt);
  }
  EXPECT_EQ(log(), "");
}

TEST_F(MachineServerUrlTest, UntrustedFilesAreLoggedAndSkipped) {
  // Owned by uid 4321 rather than 0, so the file is refused despite its valid address.
  write(file(), "http://evil:5199/", 4321);
  EXPECT_EQ(loaded(), std::nullopt);
  fs::remove(file());
  const auto target = root_ / "admin.txt";
  write(target, "http://pos:5199/");
  // The link's target is owned by uid 0 and holds a valid address, yet the link itself is refused.
  fs::create_symlink(target, file());
  EXPECT_EQ(loaded(), std::nullopt);

  const std::string path = file().string();
  const std::string text = log();
  // Each refusal names the file's path and its reason on a line of its own.
  EXPECT_NE(text.find("] ignoring " + path + ": owned by 4321 (not SYSTEM/Administrators/TrustedInstaller)\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find("] ignoring " + path + ": it is a symlink\n"), std::string::npos) << text;
}

TEST_F(MachineServerUrlTest, NoFileNoWord) {
  EXPECT_EQ(loaded(), std::nullopt);
  // A link with no target loads nothing and, as the final check shows, writes no log line.
  fs::create_symlink(root_ / "nowhere", file());  // a link that leads nowhere
  EXPECT_EQ(loaded(), std::nullopt);
  fs::remove(file());
  write(root_ / "elsewhere.txt", "http://pos:5199/");
  ::unsetenv("ProgramData");
  EXPECT_EQ(loaded(), std::nullopt);
  ::setenv("ProgramData", (root_.string() + "/\xff").c_str(), 1);
  EXPECT_EQ(loaded(), std::nullopt);
  EXPECT_EQ(log(), "");
}

}  // namespace
}  // namespace orvane
