// server.txt in a private per-user folder: load, save and forget.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/server_file.h"
#include "host_test_env.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

class ServerFile : public ::testing::Test {
 protected:
  fs::path folder() const { return home_.data_dir(); }
  fs::path file() const { return folder() / "server.txt"; }

  void write(const std::string& bytes) {
    fs::create_directories(folder());
    test::write_text(file(), bytes);
  }
  std::string read() const { return test::read_text(file()); }

  test::PrivateHome home_;
  const fs::path root_ = home_.root();
};

TEST_F(ServerFile, PathIsInTheUserConfigFolder) {
  EXPECT_EQ(server_file_path(), file());
  EXPECT_FALSE(fs::exists(folder()));  // resolving creates nothing
}

TEST_F(ServerFile, SaveCreatesTheFolderAndWritesExactlyTheText) {
  ASSERT_TRUE(save_server_url("http://pos:5199/"));
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_EQ(read(), "http://pos:5199/");
  // A shorter address replaces all of a longer one.
  ASSERT_TRUE(save_server_url("http://a:1/"));
  EXPECT_EQ(read(), "http://a:1/");
  const auto loaded = load_saved_server_url();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->href(), "http://a:1/");
}

TEST_F(ServerFile, LoadNormalizesWhatTheFileHolds) {
  struct Case {
    std::string bytes;
    std::optional<std::string> address;
  };
  const std::vector<Case> cases = {
      {"http://pos:5199/\r\n", "http://pos:5199/"},
      {"  pos-server \n", "http://pos-server:5199/"},
      {"https://pos", "https://pos:5199/"},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"http://pos:5199/\xFF", std::nullopt},  // not UTF-8
      {"file:///x", std::nullopt},
  };
  for (const auto& c : cases) {
    write(c.bytes);
    const auto loaded = load_saved_server_url();
    EXPECT_EQ(loaded ? std::optional(loaded->href()) : std::nullopt, c.address) << c.bytes;
    EXPECT_EQ(read(), c.bytes) << "the file must stay as it is";
  }
}

TEST_F(ServerFile, LoadWithoutAFileOrFromADirectoryGivesNone) {
  EXPECT_FALSE(load_saved_server_url());
  fs::create_directories(file());
  EXPECT_FALSE(load_saved_server_url());
}

TEST_F(ServerFile, SaveReportsTheSystemError) {
  // A file where the folder Orvane should be.
  fs::create_directories(root_ / "config");
  std::ofstream(root_ / "config" / "Orvane") << "in the way";
  const auto blocked = save_server_url("http://pos:5199/");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message, std::generic_category().message(ENOTDIR));
  fs::remove(root_ / "config" / "Orvane");

  // A folder where the file should be.
  fs::create_directories(file());
  const auto is_dir = save_server_url("http://pos:5199/");
  ASSERT_FALSE(is_dir);
  EXPECT_EQ(is_dir.error().message, std::generic_category().message(EISDIR));
}

// What stands in server.txt's place and is no regular file is refused with the system's text
// (or "not a regular file"), and a link's target keeps what it held: the address must not
// land in some other file of the user's.
TEST_F(ServerFile, SaveNeverWritesThroughALinkOrIntoAnythingButARegularFile) {
  const fs::path target = root_ / "target";
  const std::string loop_text = std::generic_category().message(ELOOP);
  const struct {
    const char* name;
    std::function<void()> plant;
    std::string error;
  } cases[] = {
      {"a link to a file", [&] { fs::create_symlink(target, file()); }, loop_text},
      {"a link to nowhere", [&] { fs::create_symlink(root_ / "nowhere", file()); }, loop_text},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }, "not a regular file"},
  };
  fs::create_directories(folder());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_text(target, "http://kept:5199/");
    c.plant();
    const auto before = fs::symlink_status(file()).type();
    const auto saved = save_server_url("http://pos:5199/");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, c.error);
    EXPECT_EQ(fs::symlink_status(file()).type(), before);
    EXPECT_EQ(test::read_text(target), "http://kept:5199/");
    EXPECT_FALSE(fs::exists(root_ / "nowhere")) << "a link must not make its target";
    fs::remove(file());
  }
}

// The address may carry a user name and password: the file is the user's alone, also when an
// older one was open to others, and so is a folder of ours that was.
TEST_F(ServerFile, SaveLeavesTheFileAndItsFolderPrivate) {
  const auto mode_of = [](const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::all;
  };
  const auto private_file = fs::perms::owner_read | fs::perms::owner_write;
  for (const auto loose : {fs::perms::all, fs::perms::owner_all | fs::perms::group_read |
                                               fs::perms::others_read}) {
    write("http://old:5199/");
    fs::permissions(file(), loose & ~fs::perms::owner_exec);
    fs::permissions(folder(), loose);
    ASSERT_TRUE(save_server_url("http://user:secret@pos:5199/"));
    EXPECT_EQ(read(), "http://user:secret@pos:5199/");
    EXPECT_EQ(mode_of(file()), private_file);
    EXPECT_EQ(mode_of(folder()), fs::perms::owner_all);
  }
  fs::remove(file());
  const mode_t old_mask = ::umask(0);  // the mode asked for, not one a mask happened to cut
  const auto saved = save_server_url("http://pos:5199/");
  ::umask(old_mask);
  ASSERT_TRUE(saved);
  EXPECT_EQ(mode_of(file()), private_file);
}

TEST_F(ServerFile, ForgetDeletesTheFileAndIsFineWithoutOne) {
  EXPECT_TRUE(forget_saved_server_url());
  ASSERT_TRUE(save_server_url("http://pos:5199/"));
  EXPECT_TRUE(forget_saved_server_url());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_TRUE(forget_saved_server_url());
}

TEST_F(ServerFile, ForgetReportsAFileThatCannotBeDeleted) {
  fs::create_directories(file() / "inside");
  const auto result = forget_saved_server_url();
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().message.empty());
  EXPECT_TRUE(fs::exists(file()));
}

TEST_F(ServerFile, WithoutAConfigFolder) {
  // Relative folders count as unset.
  ::setenv("HOME", "relative/home", 1);
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_FALSE(server_file_path());
  const auto saved = save_server_url("http://pos:5199/");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, "no config dir");
  EXPECT_FALSE(load_saved_server_url());
  EXPECT_TRUE(forget_saved_server_url());
}

}  // namespace
}  // namespace orvane
