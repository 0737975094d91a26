#include "common/debug_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_test_env.h"
#include "platform/clock.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// A clock that always reads `ns` nanoseconds since 1970.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(int64_t ns) : ns_(ns) {}
  int64_t nanoseconds_since_epoch() const override { return ns_; }

 private:
  int64_t ns_;
};

class DebugLogTest : public testing::Test {
 protected:
  fs::path log_path() const { return home_.data_dir() / "debug.log"; }
  std::string log_text() const { return test::read_text(log_path()); }
  test::PrivateHome home_;
  const fs::path root_ = home_.root();
};

TEST_F(DebugLogTest, WritesTheSecondsAndTheMessageOnALine) {
  const struct {
    int64_t clock_ns;
    std::string message;
    std::string line;
  } cases[] = {
      {1'000'000'000, "registration cleared (Ctrl+Shift+S)",
       "[1] registration cleared (Ctrl+Shift+S)\n"},
      {1'999'999'999, "", "[1] \n"},                      // rounded down, empty message
      {-5'000'000'000, "before 1970", "[0] before 1970\n"},
      {1'700'000'000'123'456'789, "a\nb", "[1700000000] a\nb\n"},  // nothing escaped
  };
  std::string expected;
  for (const auto& c : cases) {
    debug_log(c.message, FixedClock(c.clock_ns));
    expected += c.line;
  }
  EXPECT_EQ(log_text(), expected);
}

TEST_F(DebugLogTest, CreatesTheMissingFolderWithOwnerOnlyAccess) {
  ASSERT_FALSE(fs::exists(log_path().parent_path()));
  debug_log("first");
  ASSERT_TRUE(fs::exists(log_path()));
  const auto perms = fs::status(log_path().parent_path()).permissions();
  EXPECT_EQ(perms & fs::perms::all, fs::perms::owner_all);
}

TEST_F(DebugLogTest, ALogThatCannotBeOpenedLosesTheLineQuietly) {
  fs::create_directories(log_path());  // a folder where the file should be
  debug_log("lost");
  EXPECT_TRUE(fs::is_directory(log_path()));
}

// A FIFO named debug.log (nobody reading it, or somebody) must not hold the caller, who may
// hold a lock of its own; a link must not carry the line anywhere. The line is lost quietly
// and the entry stays as it was.
TEST_F(DebugLogTest, ALogThatIsNoRegularFileLosesTheLineAndStaysAsItIs) {
  const fs::path target = root_ / "target";
  const struct {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"a FIFO without a reader", [&] { ASSERT_EQ(::mkfifo(log_path().c_str(), 0600), 0); }},
      {"a link to a file", [&] { fs::create_symlink(target, log_path()); }},
      {"a link to nowhere",
       [&] {
         fs::remove(target);
         fs::create_symlink(target, log_path());
       }},
  };
  fs::create_directories(home_.data_dir());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_text(target, "the target\n");
    c.plant();
    const auto before = fs::symlink_status(log_path()).type();
    debug_log("lost");
    EXPECT_EQ(fs::symlink_status(log_path()).type(), before);
    if (fs::exists(target)) {
      EXPECT_EQ(test::read_text(target), "the target\n");
    }
    fs::remove(log_path());
  }
  EXPECT_FALSE(fs::exists(target)) << "a link to nowhere must not make its target";

  ASSERT_EQ(::mkfifo(log_path().c_str(), 0600), 0);
  const int reader = ::open(log_path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  debug_log("lost");
  char byte = 0;
  EXPECT_EQ(::read(reader, &byte, 1), 0) << "the line went into the FIFO";
  ::close(reader);
}

// debug.log.1 is only ever a name the full log is renamed to: a link there is replaced, its
// target never written.
TEST_F(DebugLogTest, TheMoveNeverWritesThroughALinkNamedLikeTheOlderCopy) {
  const fs::path older = home_.data_dir() / "debug.log.1";
  const fs::path target = root_ / "target";
  fs::create_directories(home_.data_dir());
  test::write_text(target, "the target\n");
  test::write_text(log_path(), std::string(kDebugLogLimit, 'x'));
  fs::create_symlink(target, older);
  debug_log("new");
  EXPECT_EQ(fs::symlink_status(older).type(), fs::file_type::regular);
  EXPECT_EQ(fs::file_size(older), kDebugLogLimit);
  EXPECT_EQ(test::read_text(target), "the target\n");
  EXPECT_EQ(home_.log_messages(), std::vector<std::string>{"new"});
}

// A hard link at debug.log shares its bytes with another file of the user's: it is a link like
// any other, which gets no line and is neither moved nor changed. A debug.log of ours that
// others may read is closed to them and goes on, its earlier lines kept; a full one is closed
// before it moves, so debug.log.1 is the owner's alone too.
TEST_F(DebugLogTest, APlantedLogIsWrittenOnlyWhenItIsTheFoldersOwnAndThenPrivately) {
  const FixedClock clock(1'000'000'000);
  const fs::path older = home_.data_dir() / "debug.log.1";
  const fs::path other = root_ / "other";
  const std::string earlier = "[0] earlier\n";
  const std::string full = "[0] full\n" + std::string(kDebugLogLimit - 9, 'x');
  enum class Then { Lost, Appended, Moved };
  const struct {
    const char* name;
    bool linked;  // debug.log a hard link to `other`, else a file of its own
    std::string before;
    mode_t mode;
    Then then;
  } cases[] = {
      {"a hard link to a file of the user's", true, earlier, 0644, Then::Lost},
      {"a hard link to a full file of the user's", true, full, 0644, Then::Lost},
      {"ours, open to the group and others", false, earlier, 0644, Then::Appended},
      {"ours, open to the group", false, earlier, 0640, Then::Appended},
      {"ours, open to others", false, earlier, 0604, Then::Appended},
      {"ours, writable by all", false, earlier, 0666, Then::Appended},
      {"ours, full and open to others", false, full, 0644, Then::Moved},
  };
  fs::create_directories(home_.data_dir());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path& planted = c.linked ? other : log_path();
    test::write_text(planted, c.before);
    ASSERT_EQ(::chmod(planted.c_str(), c.mode), 0);
    if (c.linked) fs::create_hard_link(other, log_path());

    debug_log("new", clock);
    switch (c.then) {
      case Then::Lost:
        EXPECT_EQ(test::read_text(other), c.before);
        EXPECT_EQ(test::mode_of(other), c.mode);
        EXPECT_EQ(fs::hard_link_count(log_path()), 2u) << "the link was moved or replaced";
        EXPECT_FALSE(fs::exists(fs::symlink_status(older)));
        break;
      case Then::Appended:
        EXPECT_EQ(log_text(), c.before + "[1] new\n");
        EXPECT_EQ(test::mode_of(log_path()), 0600);
        EXPECT_FALSE(fs::exists(fs::symlink_status(older)));
        break;
      case Then::Moved:
        EXPECT_EQ(test::read_text(older), c.before);
        EXPECT_EQ(test::mode_of(older), 0600);
        EXPECT_EQ(log_text(), "[1] new\n");
        EXPECT_EQ(test::mode_of(log_path()), 0600);
        break;
    }
    fs::remove(log_path());
    fs::remove(older);
    fs::remove(other);
  }
}

// A data folder kept elsewhere on purpose, a link to a folder of the user's in its place or
// in its parent's, is followed: the log lands in the folder it leads to, both kept private,
// and the link stays a link.
TEST_F(DebugLogTest, ADataFolderReachedThroughALinkIsWrittenThere) {
  const fs::path elsewhere = root_ / "elsewhere";
  const struct {
    const char* name;
    fs::path link;
    fs::path folder;  // where the data folder really is
  } cases[] = {
      {"the folder itself", home_.data_dir(), elsewhere},
      {"the folder above it", home_.data_dir().parent_path(), elsewhere / "Terminal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    fs::create_directories(c.link.parent_path());
    fs::create_symlink(elsewhere, c.link);

    debug_log("through the link", FixedClock(1'000'000'000));
    EXPECT_TRUE(fs::is_symlink(c.link));
    EXPECT_EQ(test::read_text(c.folder / "debug.log"), "[1] through the link\n");
    EXPECT_EQ(test::mode_of(c.folder / "debug.log"), 0600);
    EXPECT_EQ(test::mode_of(c.folder), 0700);
    EXPECT_EQ(home_.log_messages(), std::vector<std::string>{"through the link"});
    fs::remove_all(root_ / "config");
    fs::remove_all(elsewhere);
  }
}

// A folder of ours left open to others (by hand, by an older version) is closed again.
TEST_F(DebugLogTest, WritingMakesALooseFolderPrivate) {
  fs::create_directories(home_.data_dir());
  fs::permissions(home_.data_dir(), fs::perms::all);
  debug_log("first");
  EXPECT_EQ(fs::status(home_.data_dir()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(home_.log_messages(), std::vector<std::string>{"first"});
}

TEST_F(DebugLogTest, NoResolvableFolderWritesNothingAndReturns) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    debug_log("nowhere");
    setenv("HOME", "relative/home", 1);  // a relative folder counts as none
    debug_log("nowhere either");
    _exit(fs::exists("relative") ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(root_ / "config"));
}

// Past its limit the log moves to debug.log.1 whole and begins again with the line that did
// not fit; a line that fits exactly stays.
TEST_F(DebugLogTest, ALineThatWouldPassTheLimitBeginsANewLog) {
  const FixedClock clock(int64_t{1'700'000'000'000'000'000});
  const fs::path older = home_.data_dir() / "debug.log.1";
  const std::string line = "[1700000000] fits exactly\n";
  fs::create_directories(home_.data_dir());
  const std::string earlier = "[1] earlier\n" + std::string(kDebugLogLimit - line.size() - 12, 'x');
  test::write_text(log_path(), earlier);
  ASSERT_EQ(earlier.size() + line.size(), kDebugLogLimit);
  test::write_text(older, "[0] the copy before\n");

  debug_log("fits exactly", clock);
  EXPECT_EQ(fs::file_size(log_path()), kDebugLogLimit);
  EXPECT_EQ(test::read_text(older), "[0] the copy before\n");

  debug_log("one too many", clock);
  EXPECT_EQ(test::read_text(older), earlier + line);
  EXPECT_EQ(log_text(), "[1700000000] one too many\n");
}

// Lines from many threads in two processes at once: none torn, none lost.
TEST_F(DebugLogTest, ConcurrentWritersKeepEveryLineWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  const std::string padding(200, 'x');
  auto write_all = [&](const std::string& who) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i) {
          debug_log(who + "-" + std::to_string(t) + "-" + std::to_string(i) + " " + padding);
        }
      });
    }
    for (auto& th : threads) th.join();
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    write_all("child");
    _exit(0);
  }
  write_all("parent");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::istringstream lines(log_text());
  std::map<std::string, int> seen;
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    const auto close = line.find("] ");
    ASSERT_TRUE(line.starts_with("[") && close != std::string::npos) << line;
    const auto body = line.substr(close + 2);
    const auto space = body.find(' ');
    ASSERT_NE(space, std::string::npos) << line;
    ASSERT_EQ(body.substr(space + 1), padding) << line;
    ++seen[body.substr(0, space)];
  }
  EXPECT_EQ(count, 2 * kThreads * kLines);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(2 * kThreads * kLines));
}

}  // namespace
}  // namespace orvane
