// The per-user data folder: where it is, and that a writer leaves it private.

#include "platform/data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "host_test_env.h"
#include "support/owned_file.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class DataDirTest : public testing::Test {
 protected:
  // A folder left without write or list access for its owner could not be cleared away.
  void TearDown() override { ::chmod(home_.data_dir().c_str(), 0700); }
  test::PrivateHome home_;
};

TEST_F(DataDirTest, MadeWithItsParentsForTheOwnerOnly) {
  ASSERT_EQ(user_data_dir(), home_.data_dir());
  ASSERT_FALSE(fs::exists(home_.data_dir()));
  ASSERT_TRUE(create_user_data_dir());
  EXPECT_EQ(mode_of(home_.data_dir()), 0700u);
  EXPECT_EQ(mode_of(home_.data_dir().parent_path()), 0700u);
  ASSERT_TRUE(create_user_data_dir());  // an existing folder is no error
}

// A folder of ours that lets group or others in loses that access and keeps the owner's own,
// which is never widened.
TEST_F(DataDirTest, AFolderOfOursOpenToOthersIsClosedAgain) {
  const struct {
    mode_t before;
    mode_t after;
  } cases[] = {
      {0777, 0700}, {0755, 0700}, {0750, 0700}, {0701, 0700},
      {0710, 0700}, {0700, 0700}, {0555, 0500}, {0500, 0500},
      {0300, 0300},  // one we may write but not list is still fine to write into
  };
  fs::create_directories(home_.data_dir());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    ASSERT_EQ(::chmod(home_.data_dir().c_str(), c.before), 0);
    ASSERT_TRUE(create_user_data_dir());
    EXPECT_EQ(mode_of(home_.data_dir()), c.after);
  }
}

// Somebody else's folder is not ours to change, however open it is.
TEST_F(DataDirTest, SomebodyElsesFolderIsLeftAsItIs) {
  fs::create_directories(home_.data_dir());
  ASSERT_EQ(::chmod(home_.data_dir().c_str(), 0777), 0);
  const auto skipped = test::with_foreign_owner(home_.data_dir(), [&](uid_t) {
    const mode_t before = mode_of(home_.data_dir());
    ASSERT_NE(before & 077, 0u) << "a folder open to others is needed here";
    EXPECT_TRUE(create_user_data_dir());
    EXPECT_EQ(mode_of(home_.data_dir()), before);
  });
  if (skipped) GTEST_SKIP() << *skipped;
}

}  // namespace
}  // namespace orvane
