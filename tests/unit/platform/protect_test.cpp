#include "platform/protect.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "host_test_env.h"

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
  const auto sealed = protect("secret");
  ASSERT_FALSE(sealed.has_value());
  EXPECT_EQ(sealed.error().message, "the protection key is damaged");
  EXPECT_EQ(read_text(key_file()), "short");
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
