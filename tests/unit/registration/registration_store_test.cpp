#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host_test_env.h"
#include "platform/protect.h"
#include "registration/registration.h"
#include "support/owned_file.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

constexpr const char* kOriginA = "http://127.0.0.1:5199";
constexpr const char* kOriginB = "http://shop.example:5199";
constexpr const char* kRecord = R"({"name":"Till 1","serverUrl":"http://s","token":"tok"})";

std::string seal(const std::string& plain) {
  auto sealed = dpapi_transform(plain, ProtectDirection::Protect);
  EXPECT_TRUE(sealed.has_value());
  return sealed.value_or("");
}

std::string unseal(const std::string& blob) {
  auto plain = dpapi_transform(blob, ProtectDirection::Unprotect);
  EXPECT_TRUE(plain.has_value());
  return plain.value_or("");
}

class RegistrationStoreTest : public testing::Test {
 protected:
  fs::path file() const { return home_.data_dir() / "registration.dat"; }
  fs::path temp() const { return home_.data_dir() / "registration.dat.tmp"; }
  test::PrivateHome home_;
};

TEST_F(RegistrationStoreTest, PathIsInThePerUserFolderAndCreatesNothing) {
  EXPECT_EQ(registration_path(), file());
  EXPECT_FALSE(fs::exists(home_.data_dir()));
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  EXPECT_FALSE(registration_path().has_value());
}

TEST_F(RegistrationStoreTest, SavedRecordIsProtectedAndLoadsForItsOrigin) {
  ASSERT_TRUE(save_registration(kOriginA, kRecord));
  const std::string stored = read_text(file());
  EXPECT_EQ(stored.find("tok"), std::string::npos);
  EXPECT_EQ(unseal(stored),
            std::string(R"({"origin":")") + kOriginA + R"(","registration":)" + kRecord + "}");
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(temp()));

  EXPECT_EQ(load_registration(kOriginA), kRecord);
  EXPECT_EQ(read_text(file()), stored);  // loading does not rewrite the file
}

TEST_F(RegistrationStoreTest, LoadForAnotherOriginForgetsThePairing) {
  ASSERT_TRUE(save_registration(kOriginA, kRecord));
  EXPECT_EQ(load_registration(kOriginB), std::nullopt);
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(load_registration(kOriginA), std::nullopt);
}

TEST_F(RegistrationStoreTest, SaveReplacesTheRecordOfAnyOrigin) {
  ASSERT_TRUE(save_registration(kOriginA, kRecord));
  const std::string other = R"({"name":"","serverUrl":"","token":"second"})";
  ASSERT_TRUE(save_registration(kOriginB, other));
  EXPECT_EQ(load_registration(kOriginB), other);
}

// What a load does with each kind of content: the record it gives, and whether the file stays.
TEST_F(RegistrationStoreTest, LoadKeepsWhatItCannotReadAndDeletesWhatCanNeverBeARecord) {
  const std::string a = kOriginA;
  const std::string valid_record = R"({"name":"","serverUrl":"","token":"t"})";
  std::string foreign;
  {
    ::setenv("XDG_DATA_HOME", (home_.root() / "other-user").c_str(), 1);
    foreign = seal(R"({"origin":")" + a + R"(","registration":{"token":"t"}})");
    ::setenv("XDG_DATA_HOME", (home_.root() / "data").c_str(), 1);
  }
  const struct {
    const char* name;
    std::string bytes;  // what registration.dat holds
    std::optional<std::string> loaded;
    bool kept;
  } cases[] = {
      {"empty", "", std::nullopt, true},
      {"another user's key", foreign, std::nullopt, true},
      {"damaged", std::string(80, '\x5a'), std::nullopt, true},
      {"not UTF-8", seal("{\"origin\":\"" + a + "\",\"registration\":{\"token\":\"\xFF\"}}"),
       std::nullopt, true},
      {"not JSON", seal("pairing=1"), std::nullopt, false},
      {"JSON and more", seal(R"({"origin":")" + a + R"(","registration":{"token":"t"}} x)"),
       std::nullopt, false},
      {"an array", seal("[]"), std::nullopt, false},
      {"an empty object", seal("{}"), std::nullopt, false},
      {"no origin", seal(R"({"registration":{"token":"t"}})"), std::nullopt, false},
      {"origin not a string", seal(R"({"origin":5,"registration":{"token":"t"}})"), std::nullopt,
       false},
      {"another origin", seal(R"({"origin":"http://other:5199","registration":{"token":"t"}})"),
       std::nullopt, false},
      {"origin with more after it",
       seal(R"({"origin":")" + a + R"(/","registration":{"token":"t"}})"), std::nullopt, false},
      {"no registration", seal(R"({"origin":")" + a + R"("})"), std::nullopt, false},
      {"record without token", seal(R"({"origin":")" + a + R"(","registration":{"name":"n"}})"),
       std::nullopt, false},
      {"record with a blank token",
       seal(R"({"origin":")" + a + R"(","registration":{"token":"  "}})"), std::nullopt, false},
      {"record as a string of JSON",
       seal(R"({"origin":")" + a + R"(","registration":"{\"token\":\"t\"}"})"), std::nullopt,
       false},
      {"record in another order with more members",
       seal(R"({"registration":{"x":[1],"token":"t"},"extra":1,"origin":")" + a + R"("})"),
       valid_record, true},
  };
  for (const auto& c : cases) {
    fs::create_directories(home_.data_dir());
    write_text(file(), c.bytes);
    EXPECT_EQ(load_registration(a), c.loaded) << c.name;
    EXPECT_EQ(fs::exists(file()), c.kept) << c.name;
    if (c.kept) {
      EXPECT_EQ(read_text(file()), c.bytes) << c.name << ": changed";
    }
    fs::remove(file());
  }
}

TEST_F(RegistrationStoreTest, LoadWithoutAFileOrAFolderGivesNone) {
  EXPECT_EQ(load_registration(kOriginA), std::nullopt);
  fs::create_directories(file() / "inside");  // cannot be read as a file
  EXPECT_EQ(load_registration(kOriginA), std::nullopt);
  EXPECT_TRUE(fs::exists(file() / "inside"));
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(load_registration(kOriginA), std::nullopt);
}

// The canonical text adds the members that the input lacked, so an input at the limit
// becomes a stored record past it; it was accepted once and must keep loading.
TEST_F(RegistrationStoreTest, RecordAcceptedAtTheLimitLoadsAgain) {
  const std::string input = R"({"token":")" + std::string(8192 - 12, 't') + R"("})";
  ASSERT_EQ(input.size(), 8192u);
  const auto canonical = normalize_registration(input);
  ASSERT_TRUE(canonical.has_value());
  ASSERT_GT(canonical->size(), 8192u);
  ASSERT_TRUE(save_registration(kOriginA, *canonical));
  EXPECT_EQ(load_registration(kOriginA), canonical);
  EXPECT_EQ(load_registration(kOriginA), canonical);
  EXPECT_TRUE(fs::exists(file()));
}

// However its strings are spelt, a record the input check accepted loads again unchanged.
TEST_F(RegistrationStoreTest, EveryAcceptedRecordLoadsAgainAsItWasAccepted) {
  const std::string inputs[] = {
      R"({"token":"t"})",
      R"({"token":" \u0000 ","name":"\u001f\"\\/","serverUrl":"\ud83d\ude00"})",
      "{\"token\":\"\xEF\xBF\xBF\xEF\xBF\xBE\x7F\xE2\x80\xA8\",\"name\":\"\xF4\x8F\xBF\xBF\"}",
      R"({"token":"\u0085x\u00a0","serverUrl":"http://s:5199/?a=b&c","name":7})",
  };
  for (const auto& input : inputs) {
    const auto canonical = normalize_registration(input);
    ASSERT_TRUE(canonical.has_value()) << input;
    ASSERT_TRUE(save_registration(kOriginA, *canonical)) << input;
    EXPECT_EQ(load_registration(kOriginA), canonical) << input;
    EXPECT_TRUE(fs::exists(file())) << input;
  }
}

TEST_F(RegistrationStoreTest, SaveWithoutAFolderFails) {
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  const auto saved = save_registration(kOriginA, kRecord);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message, "no config dir");
}

TEST_F(RegistrationStoreTest, SaveCreatesTheFolderAndReplacesALeftoverTemporaryFile) {
  fs::create_directories(home_.data_dir());
  write_text(temp(), std::string(100'000, '#'));  // left by a save that was cut short
  ASSERT_TRUE(save_registration(kOriginA, kRecord));
  EXPECT_EQ(load_registration(kOriginA), kRecord);
  EXPECT_FALSE(fs::exists(temp()));
}

// Whatever stands under the temporary's name when a save begins is removed, never opened for
// writing: a hard link there must not carry the record into the file it shares, a link must
// not lead it anywhere, a FIFO must not hold the save, and a stale file's loose mode must not
// become registration.dat's. Each save ends with a private registration.dat of its own.
TEST_F(RegistrationStoreTest, SaveMakesTheTemporaryFileAfreshWhateverStandsInItsPlace) {
  const fs::path victim = home_.root() / "victim";
  const struct {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"a hard link to another file", [&] { fs::create_hard_link(victim, temp()); }},
      {"a link to another file", [&] { fs::create_symlink(victim, temp()); }},
      {"a link to nowhere", [&] { fs::create_symlink(home_.root() / "nowhere", temp()); }},
      {"a stale file open to others",
       [&] {
         write_text(temp(), "stale");
         fs::permissions(temp(), fs::perms::owner_read | fs::perms::owner_write |
                                     fs::perms::group_read | fs::perms::others_read);
       }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(temp().c_str(), 0600), 0); }},
  };
  fs::create_directories(home_.data_dir());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(victim, "the victim's own bytes");
    c.plant();
    ASSERT_TRUE(save_registration(kOriginA, kRecord));
    EXPECT_EQ(read_text(victim), "the victim's own bytes");
    EXPECT_EQ(fs::hard_link_count(victim), 1u);
    EXPECT_EQ(fs::hard_link_count(file()), 1u);
    EXPECT_EQ(fs::symlink_status(file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp())));
    EXPECT_FALSE(fs::exists(home_.root() / "nowhere"));
    EXPECT_EQ(load_registration(kOriginA), kRecord);
    fs::remove(file());
  }
}

// Savers in several processes at once: each removes only what a save cut short, never the
// temporary of a saver at work, so every save succeeds and the file always holds one whole
// record of one of them.
TEST_F(RegistrationStoreTest, ConcurrentSaversTakeTurns) {
  constexpr int kProcesses = 4;
  constexpr int kSaves = 40;
  const auto record_of = [](int p, int i) {
    return R"({"name":")" + std::string(static_cast<std::size_t>(p * 7 + i % 13), 'n') +
           R"(","serverUrl":"","token":"p)" + std::to_string(p) + "-" + std::to_string(i) +
           "\"}";
  };
  ASSERT_TRUE(save_registration(kOriginA, record_of(0, 0)));
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kSaves; ++i) {
        if (!save_registration(kOriginA, record_of(p, i))) ::_exit(2);
        const auto loaded = load_registration(kOriginA);
        if (!loaded || loaded->find("\"token\":\"p") == std::string::npos) ::_exit(3);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a saver failed";
  }
  const auto last = load_registration(kOriginA);
  ASSERT_TRUE(last.has_value());
  bool known = false;
  for (int p = 0; p < kProcesses; ++p) known = known || *last == record_of(p, kSaves - 1);
  EXPECT_TRUE(known) << *last;
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp())));
  EXPECT_EQ(fs::hard_link_count(file()), 1u);
}

// The pairing's folder, when it is ours and open to others, is closed again by a save.
TEST_F(RegistrationStoreTest, SaveMakesALooseFolderPrivate) {
  fs::create_directories(home_.data_dir());
  fs::permissions(home_.data_dir(), fs::perms::all);
  ASSERT_TRUE(save_registration(kOriginA, kRecord));
  EXPECT_EQ(fs::status(home_.data_dir()).permissions() & fs::perms::all, fs::perms::owner_all);
}

// A protection key that others could read, or that somebody else owns, is refused: a save
// fails with a text that names the key file and why, a load answers none and keeps the stored
// pairing (it may load again once the key is fixed), and the key is never replaced.
TEST_F(RegistrationStoreTest, ARefusedKeyFailsTheSaveAndKeepsThePairing) {
  const fs::path key = home_.secret_dir() / "protect.key";
  ASSERT_TRUE(save_registration(kOriginA, kRecord));
  const std::string stored = read_text(file());
  const std::string key_bytes = read_text(key);
  const std::string newer = R"({"name":"","serverUrl":"","token":"newer"})";
  const auto refused = [&](const std::string& why) {
    EXPECT_EQ(load_registration(kOriginA), std::nullopt);
    EXPECT_EQ(read_text(file()), stored) << "the pairing must stay";
    const auto saved = save_registration(kOriginA, newer);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message, key.string() + ": " + why);
    EXPECT_EQ(read_text(file()), stored);
    EXPECT_FALSE(fs::exists(temp()));
  };

  ::chmod(key.c_str(), 0644);
  refused("readable by others (mode 0644)");
  ::chmod(key.c_str(), 0600);
  EXPECT_EQ(read_text(key), key_bytes);
  EXPECT_EQ(load_registration(kOriginA), kRecord);

  const auto skipped = test::with_foreign_owner(key, [&](uid_t owner) {
    refused("owned by uid " + std::to_string(owner) + ", not by us");
  });
  if (skipped) GTEST_SKIP() << *skipped;
  if (test::running_as_root()) {
    ASSERT_EQ(::chown(key.c_str(), 0, 0), 0);
  }
  EXPECT_EQ(read_text(key), key_bytes);
  EXPECT_EQ(load_registration(kOriginA), kRecord);
}

// Runs a save in a child process whose files may not grow past `limit` bytes.
testing::AssertionResult save_with_file_size_limit(rlim_t limit, const std::string& record) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    const rlimit small{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &small);
    ::_exit(save_registration(kOriginA, record).has_value() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the save did not fail";
}

TEST_F(RegistrationStoreTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  ASSERT_TRUE(save_registration(kOriginA, kRecord));
  const std::string before = read_text(file());
  const std::string big = R"({"name":"","serverUrl":"","token":")" + std::string(5000, 'n') + "\"}";
  ASSERT_TRUE(save_with_file_size_limit(1000, big));
  EXPECT_EQ(read_text(file()), before);
  EXPECT_FALSE(fs::exists(temp()));
  EXPECT_EQ(load_registration(kOriginA), kRecord);
}

TEST_F(RegistrationStoreTest, FailedRenameLeavesWhatWasThereAndNoTemporaryFile) {
  fs::create_directories(file() / "in-the-way");
  const auto saved = save_registration(kOriginA, kRecord);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message, "Is a directory");
  EXPECT_TRUE(fs::exists(file() / "in-the-way"));
  EXPECT_FALSE(fs::exists(temp()));
}

TEST_F(RegistrationStoreTest, TemporaryNameInTheWayLeavesTheOldFile) {
  ASSERT_TRUE(save_registration(kOriginA, kRecord));
  const std::string before = read_text(file());
  fs::create_directories(temp() / "in-the-way");
  const auto saved = save_registration(kOriginA, R"({"name":"","serverUrl":"","token":"new"})");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(read_text(file()), before);
}

// A FIFO in place of registration.dat never holds up the caller: it counts as a file that
// cannot be read and is left in place. (One in place of the temporary file is removed.)
TEST_F(RegistrationStoreTest, AFifoInPlaceOfTheFileNeverBlocks) {
  fs::create_directories(home_.data_dir());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  EXPECT_FALSE(load_registration(kOriginA).has_value());
  EXPECT_TRUE(fs::is_fifo(file())) << "an unreadable file is left in place";
}

}  // namespace
}  // namespace orvane
