/*
 * Tests read_admin_owned_file, which sorts a path by its owner and kind and gives its bytes only
 * for a regular file owned by an administrator. The fixture writes files with a chosen owner into
 * a private home folder. Tests that need an administrator's file run inside test::as_root and are
 * skipped when it returns a reason. The cases cover trusted content read byte for byte, a foreign
 * owner named by uid, a link refused even when its target is trusted, paths that lead nowhere, and
 * things that are not regular files.
 */
#include "platform/file_trust.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "host_test_env.h"
#include "support/owned_file.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

class FileTrustTest : public testing::Test {
 protected:
  // Every file lands directly in the home's root folder, so a repeated name overwrites the earlier
  // file, as the loop over contents does on purpose.
  fs::path write(const std::string& name, const std::string& bytes,
                 test::Owner owner = test::Owner::Root) {
    const auto path = dir_ / name;
    test::write_owned(path, bytes, owner);
    return path;
  }
  test::PrivateHome home_;
  // dir_ reads home_, so home_ must stay declared above it, because members are initialised in
  // declaration order.
  const fs::path dir_ = home_.root();
};

TEST_F(FileTrustTest, AnAdministratorsFileIsReadByteForByte) {
  const auto skipped = test::as_root([&] {
    // The three contents are text with a CR LF ending, an empty string, and bytes that include
    // non-text values and embedded NULs; the explicit length 8 keeps the NULs that a plain C
    // string would cut off.
    for (const std::string& bytes : {std::string("http://pos:8080/\r\n"), std::string(),
                                     std::string("\xff\xfe\0p\0o\0s", 8)}) {
      const auto path = write("server-url.txt", bytes);
      const auto file = read_admin_owned_file(path);
      EXPECT_EQ(file.trust, FileTrust::Trusted);
      // An empty file still yields content, an empty string, rather than no value.
      ASSERT_TRUE(file.content.has_value());
      EXPECT_EQ(*file.content, bytes);
    }
  });
  if (skipped) GTEST_SKIP() << *skipped;
}

TEST_F(FileTrustTest, AnotherOwnerIsRefusedAndNamedByUid) {
  const auto path = write("server-url.txt", "http://evil:5199/", test::Owner::Foreign);
  const auto file = read_admin_owned_file(path);
  EXPECT_EQ(file.trust, FileTrust::ForeignOwner);
  // The owner is reported as the decimal uid in a string.
  EXPECT_EQ(file.owner, std::to_string(test::foreign_uid()));
  EXPECT_FALSE(file.content.has_value());
}

TEST_F(FileTrustTest, ALinkIsRefusedEvenWhenItLeadsToAnAdministratorsFile) {
  const auto skipped = test::as_root([&] {
    const auto target = write("real.txt", "http://pos/");
    const auto link = dir_ / "server-url.txt";
    fs::create_symlink(target, link);
    // The target itself is trusted, so the Link result below comes from the link alone.
    ASSERT_EQ(read_admin_owned_file(target).trust, FileTrust::Trusted);
    const auto file = read_admin_owned_file(link);
    EXPECT_EQ(file.trust, FileTrust::Link);
    EXPECT_FALSE(file.content.has_value());
  });
  if (skipped) GTEST_SKIP() << *skipped;
}

TEST_F(FileTrustTest, NothingThereCountsAsMissing) {
  EXPECT_EQ(read_admin_owned_file(dir_ / "absent.txt").trust, FileTrust::Missing);
  const auto dangling = dir_ / "dangling.txt";
  fs::create_symlink(dir_ / "nowhere", dangling);
  // A link that leads nowhere reports Missing, not Link.
  EXPECT_EQ(read_admin_owned_file(dangling).trust, FileTrust::Missing);
  // A folder on the way that is a file: the path cannot be looked at.
  write("plain", "x");
  EXPECT_EQ(read_admin_owned_file(dir_ / "plain" / "server-url.txt").trust, FileTrust::Missing);
}

// Whatever is not a regular file is trusted by owner but yields no text, and a FIFO must not
// hold the caller (the main thread) waiting for a writer.
TEST_F(FileTrustTest, WhatIsNoRegularFileGivesNoText) {
  const auto skipped = test::as_root([&] {
    const auto folder = dir_ / "folder";
    fs::create_directory(folder);
    const auto fifo = dir_ / "fifo";
    // No writer ever opens this FIFO, so a reader that blocked on opening it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& path : {folder, fifo}) {
      const auto file = read_admin_owned_file(path);
      EXPECT_EQ(file.trust, FileTrust::Trusted) << path;
      EXPECT_FALSE(file.content.has_value()) << path;
    }
  });
  if (skipped) GTEST_SKIP() << *skipped;
}

}  // namespace
}  // namespace orvane
