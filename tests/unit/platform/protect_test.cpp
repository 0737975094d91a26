#include "platform/protect.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "host_test_env.h"
#include "support/owned_file.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::read_text;

Result<std::string> protect(std::string_view bytes) {
  return dpapi_transform(bytes, ProtectDirection::Protect);
}
Result<std::string> unprotect(std::string_view bytes) {
  return dpapi_transform(bytes, ProtectDirection::Unprotect);
}

class ProtectTest : public testing::Test {
 protected:
  fs::path key_file() const { return home_.secret_dir() / "protect.key"; }
  test::PrivateHome home_;
};

TEST_F(ProtectTest, RoundTripsThroughAPrivateKeyMadeOnce) {
  for (const std::string& plain :
       {std::string("secret pairing"), std::string(), std::string("\0\xff binary", 9)}) {
    const auto sealed = protect(plain);
    ASSERT_TRUE(sealed.has_value()) << sealed.error().message;
    EXPECT_EQ(sealed->find("secret"), std::string::npos);
    const auto opened = unprotect(*sealed);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, plain);
  }
  EXPECT_NE(*protect("same"), *protect("same"));  // a fresh nonce every time

  const std::string key = read_text(key_file());
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(fs::status(key_file()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(home_.secret_dir()).permissions() & fs::perms::all, fs::perms::owner_all);
  ASSERT_TRUE(protect("again"));
  EXPECT_EQ(read_text(key_file()), key);
  EXPECT_EQ(std::distance(fs::directory_iterator(home_.secret_dir()), fs::directory_iterator()),
            1);  // no temporary file is left behind
}

TEST_F(ProtectTest, BlobsThatDoNotOpen) {
  const auto sealed = protect("secret pairing");
  ASSERT_TRUE(sealed.has_value());
  std::string flipped = *sealed;
  flipped[flipped.size() / 2] ^= 0x01;

  // Another user's blob: sealed under another data folder with a key of its own.
  ::setenv("XDG_DATA_HOME", (home_.root() / "other-user").c_str(), 1);
  const auto foreign = protect("other user's secret");
  ::setenv("XDG_DATA_HOME", (home_.root() / "data").c_str(), 1);
  ASSERT_TRUE(foreign.has_value());

  const struct {
    const char* name;
    std::string blob;
  } cases[] = {
      {"one bit changed", flipped},
      {"cut short", sealed->substr(0, sealed->size() - 1)},
      {"shorter than a nonce and tag", sealed->substr(0, 20)},
      {"empty", ""},
      {"another user's key", *foreign},
  };
  for (const auto& c : cases) {
    const auto opened = unprotect(c.blob);
    ASSERT_FALSE(opened.has_value()) << c.name;
    EXPECT_EQ(opened.error().message, "cannot be unprotected") << c.name;
  }
}

TEST_F(ProtectTest, UnprotectingNeverMakesAKey) {
  const auto opened = unprotect(std::string(64, 'x'));
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message, "cannot be unprotected");
  EXPECT_FALSE(fs::exists(key_file()));
}

TEST_F(ProtectTest, DamagedKeyIsNeverReplaced) {
  fs::create_directories(home_.secret_dir());
  test::write_text(key_file(), "short");
  fs::permissions(key_file(), fs::perms::owner_read | fs::perms::owner_write);
  const auto sealed = protect("secret");
  ASSERT_FALSE(sealed.has_value());
  EXPECT_EQ(sealed.error().message, "the protection key is damaged");
  EXPECT_EQ(read_text(key_file()), "short");
}

// Whoever can read the key can open every blob sealed with it, and whoever can write it can
// choose it. A key file that others may use in any way, or that is no plain file of its own,
// is refused in both directions with its path and the reason, and left exactly as it is.
TEST_F(ProtectTest, AKeyOthersCouldUseIsRefusedAndKept) {
  const auto sealed = protect("secret pairing");
  ASSERT_TRUE(sealed.has_value());
  const std::string key = read_text(key_file());
  const std::string name = key_file().string() + ": ";
  const auto refused_both_ways = [&](const std::string& why) {
    const auto sealing = protect("more");
    ASSERT_FALSE(sealing.has_value());
    EXPECT_EQ(sealing.error().message, name + why);
    const auto opening = unprotect(*sealed);
    ASSERT_FALSE(opening.has_value());
    EXPECT_EQ(opening.error().message, "cannot be unprotected: " + name + why);
  };

  const struct {
    mode_t mode;
    std::string why;  // empty: the key is used
  } modes[] = {
      {0644, "readable by others (mode 0644)"}, {0640, "readable by others (mode 0640)"},
      {0604, "readable by others (mode 0604)"}, {0620, "writable by others (mode 0620)"},
      {0602, "writable by others (mode 0602)"}, {0610, "open to others (mode 0610)"},
      {0400, ""},                               {0600, ""},
  };
  for (const auto& c : modes) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(::chmod(key_file().c_str(), c.mode), 0);
    if (c.why.empty()) {
      EXPECT_EQ(unprotect(*sealed).value_or(""), "secret pairing");
    } else {
      refused_both_ways(c.why);
    }
    struct stat st {};
    ASSERT_EQ(::stat(key_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
  EXPECT_EQ(read_text(key_file()), key);

  // The key itself elsewhere, behind a link; a FIFO, which must not hold the caller; a folder.
  const fs::path real = home_.root() / "real.key";
  fs::rename(key_file(), real);
  const struct {
    const char* name;
    std::function<void()> plant;
    std::string why;
  } entries[] = {
      {"a link to the key", [&] { fs::create_symlink(real, key_file()); },
       "a symbolic link, not the key itself"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(key_file().c_str(), 0600), 0); },
       "not a regular file"},
      {"a folder", [&] { fs::create_directory(key_file()); }, "not a regular file"},
  };
  for (const auto& c : entries) {
    SCOPED_TRACE(c.name);
    c.plant();
    const auto type = fs::symlink_status(key_file()).type();
    const auto sealing = protect("more");
    ASSERT_FALSE(sealing.has_value());
    EXPECT_EQ(sealing.error().message, name + c.why);
    EXPECT_FALSE(unprotect(*sealed).has_value());
    EXPECT_EQ(fs::symlink_status(key_file()).type(), type) << "the entry was replaced";
    fs::remove(key_file());
  }
  EXPECT_EQ(read_text(real), key);
}

// A key file of another user's: as root, one handed to nobody; as a normal user, one that
// root owns, met in a namespace of its own (see support/owned_file.h).
TEST_F(ProtectTest, AKeySomebodyElseOwnsIsRefusedAndKept) {
  const auto sealed = protect("secret pairing");
  ASSERT_TRUE(sealed.has_value());
  const std::string key = read_text(key_file());
  const auto skipped = test::with_foreign_owner(key_file(), [&](uid_t owner) {
    const std::string why =
        key_file().string() + ": owned by uid " + std::to_string(owner) + ", not by us";
    const auto sealing = protect("more");
    ASSERT_FALSE(sealing.has_value());
    EXPECT_EQ(sealing.error().message, why);
    const auto opening = unprotect(*sealed);
    ASSERT_FALSE(opening.has_value());
    EXPECT_EQ(opening.error().message, "cannot be unprotected: " + why);
  });
  if (skipped) GTEST_SKIP() << *skipped;
  EXPECT_EQ(read_text(key_file()), key) << "the key was replaced";
}

TEST_F(ProtectTest, NoDataFolderIsAFailure) {
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  EXPECT_FALSE(protect("secret").has_value());
}

// Processes that start at the same moment with no key yet all end up sealing with one key.
TEST_F(ProtectTest, RacingFirstUsesEndWithOneKey) {
  constexpr int kRounds = 20;
  constexpr int kProcesses = 6;
  for (int round = 0; round < kRounds; ++round) {
    const fs::path data = home_.root() / ("round-" + std::to_string(round));
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(gate[1]);
        char go;
        (void)!::read(gate[0], &go, 1);  // returns when the gate closes
        const auto sealed = protect("from " + std::to_string(p));
        if (!sealed) ::_exit(2);
        test::write_text(data / ("blob-" + std::to_string(p)), *sealed);
        ::_exit(0);
      }
      children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    for (int p = 0; p < kProcesses; ++p) {
      const auto opened = unprotect(read_text(data / ("blob-" + std::to_string(p))));
      ASSERT_TRUE(opened.has_value()) << "round " << round << " process " << p;
      EXPECT_EQ(*opened, "from " + std::to_string(p));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "Orvane"), fs::directory_iterator()), 1);
  }
}

// A process killed while it made the key leaves its temporary copy behind; the next use of
// the key removes the copies of processes that no longer run, and nothing else.
TEST_F(ProtectTest, LeftoverKeyCopiesOfDeadProcessesAreRemoved) {
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(dead, &status, 0), dead);
  const pid_t alive = ::fork();
  if (alive == 0) {
    for (;;) ::pause();
  }
  fs::create_directories(home_.secret_dir());
  const std::string key_bytes(32, 'k');
  const auto copy_of = [&](pid_t pid, const std::string& tag) {
    return home_.secret_dir() / ("protect.key." + std::to_string(pid) + "." + tag);
  };
  const fs::path leftover = copy_of(dead, "0123456789abcdef");
  const fs::path of_a_live_process = copy_of(alive, "fedcba9876543210");
  const fs::path not_a_copy = copy_of(dead, "notes");
  for (const auto& file : {leftover, of_a_live_process, not_a_copy}) {
    test::write_text(file, key_bytes);
  }

  EXPECT_TRUE(protect("secret pairing").has_value());
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(of_a_live_process));
  EXPECT_TRUE(fs::exists(not_a_copy));
  ::kill(alive, SIGKILL);
  ASSERT_EQ(::waitpid(alive, &status, 0), alive);

  // Opening a blob cleans up too; it still never makes a key.
  fs::remove(key_file());
  EXPECT_FALSE(dpapi_transform("blob", ProtectDirection::Unprotect).has_value());
  EXPECT_FALSE(fs::exists(of_a_live_process));
  EXPECT_FALSE(fs::exists(key_file()));
}

}  // namespace
}  // namespace orvane
