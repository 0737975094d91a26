#include "platform/bounded_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_test_env.h"
#include "support/owned_file.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  if (!fs::exists(file)) return lines;
  std::istringstream in(test::read_text(file));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class BoundedLogTest : public testing::Test {
 protected:
  Status append(std::string_view line, std::uintmax_t limit) {
    return append_to_bounded_log(log_, older_, line, limit);
  }
  std::uintmax_t size_of(const fs::path& file) const {
    return fs::exists(file) ? fs::file_size(file) : 0;
  }

  test::PrivateHome home_;
  const fs::path log_ = home_.root() / "some.log";
  const fs::path older_ = home_.root() / "some.log.1";
};

// Lines of many lengths driven far past the limit: the file never grows past it, the newest
// lines are kept whole and in order, and the older copy ends where the file begins.
TEST_F(BoundedLogTest, KeepsTheNewestLinesWholeAndNeverPassesTheLimit) {
  constexpr std::uintmax_t kLimit = 1000;
  std::vector<std::string> written;
  for (int i = 0; i < 400; ++i) {
    std::string line = "line " + std::to_string(i) + " " + std::string(i % 97, 'a' + i % 26);
    written.push_back(line);
    ASSERT_TRUE(append(line + "\n", kLimit)) << i;
    ASSERT_LE(size_of(log_), kLimit) << i;
    ASSERT_LE(size_of(older_), kLimit) << i;
  }
  auto kept = lines_of(older_);
  const auto current = lines_of(log_);
  ASSERT_FALSE(kept.empty());
  ASSERT_FALSE(current.empty());
  kept.insert(kept.end(), current.begin(), current.end());
  ASSERT_LE(kept.size(), written.size());
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), written.end() - kept.size()))
      << "the two files hold the newest lines, in order and whole";
  // Only a line that did not fit moved the file: the older copy plus the first line of the
  // current file is past the limit.
  EXPECT_GT(size_of(older_) + current.front().size() + 1, kLimit);
}

TEST_F(BoundedLogTest, MovesTheFileOnlyWhenTheLineWouldNotFit) {
  const struct {
    std::size_t before;  // bytes in the file already
    std::size_t line;    // bytes of the line, its line feed included
    bool moved;
  } cases[] = {
      {0, 10, false},    {90, 10, false},  // fills it exactly
      {91, 10, true},    {100, 1, true},   //
      {0, 150, false},                     // too long for any file: alone, whole
      {1, 150, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " + " + std::to_string(c.line));
    const std::string before(c.before, 'b');
    const std::string line = std::string(c.line - 1, 'n') + "\n";
    test::write_text(older_, "the copy before\n");
    if (c.before > 0) {
      test::write_text(log_, before);
    } else {
      fs::remove(log_);
    }
    ASSERT_TRUE(append(line, 100));
    if (c.moved) {
      EXPECT_EQ(test::read_text(older_), before);
      EXPECT_EQ(test::read_text(log_), line);
    } else {
      EXPECT_EQ(test::read_text(older_), "the copy before\n");
      EXPECT_EQ(test::read_text(log_), before + line);
    }
  }
}

// A move that cannot be made (a folder with something in it where the older copy goes) keeps
// the line: it lands in the big file.
TEST_F(BoundedLogTest, AFailedMoveAppendsToTheBigFileInstead) {
  fs::create_directories(older_ / "in the way");
  test::write_text(log_, std::string(100, 'b'));
  ASSERT_TRUE(append("kept\n", 100));
  ASSERT_TRUE(append("kept too\n", 100));
  EXPECT_EQ(test::read_text(log_), std::string(100, 'b') + "kept\nkept too\n");
  EXPECT_TRUE(fs::is_directory(older_ / "in the way"));
}

TEST_F(BoundedLogTest, ALogThatCannotBeOpenedFailsWithTheSystemsText) {
  fs::create_directories(log_);  // a folder where the file should be
  const auto written = append("lost\n", 100);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "Is a directory");
}

// What is not a regular file in the log's place is never written into, through or moved: a
// FIFO must not hold the writer (with no reader, opening it for writing would wait for ever),
// a link must not carry the line to its target. The line is lost; everything stays as it was.
TEST_F(BoundedLogTest, OnlyARegularFileIsWrittenAndTheRestStaysAsItIs) {
  const fs::path target = home_.root() / "target";
  const std::string full(200, 'b');  // past the limit, so a regular file would be moved
  const struct {
    const char* name;
    std::function<void()> plant;
    std::string error;
  } cases[] = {
      {"a FIFO without a reader", [&] { ASSERT_EQ(::mkfifo(log_.c_str(), 0600), 0); },
       "not a regular file"},
      {"a link to a file", [&] { fs::create_symlink(target, log_); },
       std::generic_category().message(ELOOP)},
      {"a link to nowhere",
       [&] {
         fs::remove(target);
         fs::create_symlink(target, log_);
       },
       std::generic_category().message(ELOOP)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_text(target, full);
    test::write_text(older_, "the copy before\n");
    c.plant();
    const auto before = fs::symlink_status(log_).type();
    const auto written = append("lost\n", 100);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, c.error);
    EXPECT_EQ(fs::symlink_status(log_).type(), before);
    EXPECT_EQ(test::read_text(older_), "the copy before\n");
    if (fs::exists(target)) {
      EXPECT_EQ(test::read_text(target), full);
    }
    fs::remove(log_);
  }
  EXPECT_FALSE(fs::exists(target)) << "a link to nowhere must not make its target";
}

// A hard link in the log's place shares its bytes with another name, some other file of the
// user's: it is a link like any other, neither written nor moved, and that file keeps its
// bytes, its mode and its other name. A log of ours that others may read is closed to them
// before the line goes in, its earlier lines kept; a full one before it moves, so the older
// copy is the owner's alone too.
TEST_F(BoundedLogTest, APlantedFileIsWrittenOnlyWhenItIsTheOnlyNameOfItsFileAndThenPrivately) {
  const fs::path other = home_.root() / "other";
  const std::string earlier = "earlier\n";
  const std::string full(200, 'b');  // past the limit: a log of ours would be moved
  enum class Then { Refused, Appended, Moved };
  const struct {
    const char* name;
    bool linked;  // the log a hard link to `other`, else a file of its own
    std::string before;
    mode_t mode;
    Then then;
  } cases[] = {
      {"a hard link to a file", true, earlier, 0644, Then::Refused},
      {"a hard link to a full file", true, full, 0644, Then::Refused},
      {"a hard link to a private file", true, earlier, 0600, Then::Refused},
      {"ours, open to the group and others", false, earlier, 0644, Then::Appended},
      {"ours, open to the group", false, earlier, 0660, Then::Appended},
      {"ours, open to others", false, earlier, 0606, Then::Appended},
      {"ours, open to all", false, earlier, 0777, Then::Appended},
      {"ours, private", false, earlier, 0600, Then::Appended},
      {"ours, full and open to others", false, full, 0644, Then::Moved},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path& planted = c.linked ? other : log_;
    test::write_text(planted, c.before);
    ASSERT_EQ(::chmod(planted.c_str(), c.mode), 0);
    if (c.linked) fs::create_hard_link(other, log_);
    test::write_text(older_, "the copy before\n");
    ASSERT_EQ(::chmod(older_.c_str(), 0600), 0);

    const auto written = append("new\n", 100);
    switch (c.then) {
      case Then::Refused:
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message, "has other links");
        EXPECT_EQ(test::read_text(other), c.before);
        EXPECT_EQ(test::mode_of(other), c.mode);
        EXPECT_EQ(fs::hard_link_count(log_), 2u) << "the link was moved or replaced";
        EXPECT_EQ(test::read_text(older_), "the copy before\n");
        break;
      case Then::Appended:
        ASSERT_TRUE(written);
        EXPECT_EQ(test::read_text(log_), c.before + "new\n");
        EXPECT_EQ(test::mode_of(log_), 0600);
        EXPECT_EQ(test::read_text(older_), "the copy before\n");
        break;
      case Then::Moved:
        ASSERT_TRUE(written);
        EXPECT_EQ(test::read_text(older_), c.before);
        EXPECT_EQ(test::mode_of(older_), 0600);
        EXPECT_EQ(test::read_text(log_), "new\n");
        EXPECT_EQ(test::mode_of(log_), 0600);
        break;
    }
    fs::remove(log_);
    fs::remove(other);
  }
}

// Somebody else's file is not ours to change: it keeps its mode, whatever we may write.
TEST_F(BoundedLogTest, ALogOfSomebodyElsesKeepsItsMode) {
  test::write_text(log_, "theirs\n");
  ASSERT_EQ(::chmod(log_.c_str(), 0644), 0);
  const auto skipped = test::with_foreign_owner(log_, [&](uid_t owner) {
    (void)append("line\n", 100);
    EXPECT_EQ(test::mode_of(log_), 0644);
    struct stat after {};
    ASSERT_EQ(::lstat(log_.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, owner);
  });
  if (skipped) GTEST_SKIP() << *skipped;
}

// A FIFO that somebody reads: opening it would not wait, but the line must still not go in.
TEST_F(BoundedLogTest, AFifoWithAReaderGetsNothing) {
  ASSERT_EQ(::mkfifo(log_.c_str(), 0600), 0);
  const int reader = ::open(log_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const auto written = append("lost\n", 100);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "not a regular file");
  char byte = 0;
  EXPECT_EQ(::read(reader, &byte, 1), 0) << "the line went into the FIFO";
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(log_));
}

// The move only renames: whatever is named like the older copy (a link, a FIFO) is replaced as
// a name and never opened, so a link's target keeps its content.
TEST_F(BoundedLogTest, TheMoveReplacesWhatIsNamedLikeTheOlderCopyWithoutOpeningIt) {
  const fs::path target = home_.root() / "target";
  const struct {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"a link to a file", [&] { fs::create_symlink(target, older_); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(older_.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_text(target, "the target\n");
    test::write_text(log_, std::string(100, 'b'));
    c.plant();
    ASSERT_TRUE(append("new\n", 100));
    EXPECT_EQ(fs::symlink_status(older_).type(), fs::file_type::regular);
    EXPECT_EQ(test::read_text(older_), std::string(100, 'b'));
    EXPECT_EQ(test::read_text(log_), "new\n");
    EXPECT_EQ(test::read_text(target), "the target\n");
    fs::remove(older_);
  }
}

// Threads of two processes meeting the limit at once: each line lands whole in one of the
// files, no file is ever seen past the limit, and every move keeps the copy before it whole.
TEST_F(BoundedLogTest, ConcurrentWritersKeepLinesWholeAndTheFileBounded) {
  constexpr std::uintmax_t kLimit = 4096;
  constexpr int kThreads = 6;
  constexpr int kLines = 400;
  const std::string padding(50, 'x');
  auto write_all = [&](const std::string& who) {
    std::atomic<std::uintmax_t> largest = 0;
    std::atomic<bool> failed = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i) {
          const auto line = who + "-" + std::to_string(t) + "-" + std::to_string(i) + " " +
                            padding + "\n";
          if (!append(line, kLimit)) failed = true;
          std::error_code ignored;
          const auto size = fs::file_size(log_, ignored);
          if (!ignored && size > largest) largest = size;
        }
      });
    }
    for (auto& th : threads) th.join();
    return !failed && largest <= kLimit;
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(write_all("child") ? 0 : 1);
  EXPECT_TRUE(write_all("parent"));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  EXPECT_LE(size_of(log_), kLimit);
  EXPECT_LE(size_of(older_), kLimit);
  for (const auto& file : {log_, older_}) {
    const auto lines = lines_of(file);
    EXPECT_FALSE(lines.empty());
    for (const auto& line : lines) {
      const auto space = line.find(' ');
      ASSERT_NE(space, std::string::npos) << line;
      ASSERT_TRUE(line.starts_with("parent-") || line.starts_with("child-")) << line;
      ASSERT_EQ(line.substr(space + 1), padding) << line;
    }
  }
}

}  // namespace
}  // namespace orvane
