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
      {"a hard link to a file", [&] { fs::create_hard_link(target, file()); }, "has other links"},
  };
  fs::create_directories(folder());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_text(target, "http://kept:5199/");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    c.plant();
    const auto before = fs::symlink_status(file()).type();
    const auto saved = save_server_url("http://pos:5199/");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, c.error);
    EXPECT_EQ(fs::symlink_status(file()).type(), before);
    EXPECT_EQ(test::read_text(target), "http://kept:5199/");
    EXPECT_EQ(test::mode_of(target), 0644);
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

// Reading closes a server.txt of ours that others may read to them, its address kept. What
// only leads to a file that is also some other name's (a hard link, a symbolic link) is read
// as before and left as it is, that file's mode too.
TEST_F(ServerFile, LoadMakesALooseFileOfOursPrivateAndLeavesALinkAlone) {
  const fs::path other = root_ / "other";
  enum class Planted { Own, HardLink, SymbolicLink };
  const struct {
    const char* name;
    Planted planted;
    mode_t mode;
    mode_t after;
  } cases[] = {
      {"ours, open to the group and others", Planted::Own, 0644, 0600},
      {"ours, open to the group", Planted::Own, 0640, 0600},
      {"ours, open to others", Planted::Own, 0604, 0600},
      {"ours, open to all", Planted::Own, 0777, 0600},
      {"ours, read-only and open to others", Planted::Own, 0444, 0400},
      {"ours, private", Planted::Own, 0600, 0600},
      {"a hard link to a file of the user's", Planted::HardLink, 0644, 0644},
      {"a link to a file of the user's", Planted::SymbolicLink, 0644, 0644},
  };
  fs::create_directories(folder());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path& planted = c.planted == Planted::Own ? file() : other;
    test::write_text(planted, "http://user:secret@pos:5199/\n");
    ASSERT_EQ(::chmod(planted.c_str(), c.mode), 0);
    if (c.planted == Planted::HardLink) fs::create_hard_link(other, file());
    if (c.planted == Planted::SymbolicLink) fs::create_symlink(other, file());

    const auto loaded = load_saved_server_url();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->href(), "http://user:secret@pos:5199/");
    EXPECT_EQ(test::read_text(planted), "http://user:secret@pos:5199/\n");
    EXPECT_EQ(test::mode_of(planted), c.after);
    if (c.planted == Planted::HardLink) {
      EXPECT_EQ(fs::hard_link_count(other), 2u);
    }
    if (c.planted == Planted::SymbolicLink) {
      EXPECT_TRUE(fs::is_symlink(file()));
    }
    fs::remove(file());
    fs::remove(other);
  }
}

// A data folder kept elsewhere on purpose, a link to a folder of the user's in its place, is
// followed: server.txt is saved there, privately, and read from there.
TEST_F(ServerFile, SaveAndLoadFollowADataFolderThatIsALink) {
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(folder().parent_path());
  fs::create_symlink(elsewhere, folder());
  ASSERT_TRUE(save_server_url("http://pos:5199/"));
  EXPECT_TRUE(fs::is_symlink(folder()));
  EXPECT_EQ(test::read_text(elsewhere / "server.txt"), "http://pos:5199/");
  EXPECT_EQ(test::mode_of(elsewhere / "server.txt"), 0600);
  EXPECT_EQ(test::mode_of(elsewhere), 0700);
  const auto loaded = load_saved_server_url();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->href(), "http://pos:5199/");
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
