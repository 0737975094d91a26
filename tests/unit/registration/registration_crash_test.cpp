// Saves killed at any moment never leave a torn or missing registration.dat.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "host_test_env.h"
#include "platform/durable_file.h"
#include "platform/protect.h"
#include "registration/registration.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOrigin = "http://127.0.0.1:5199";

std::string record(long n) {
  // Records of different lengths, so that a torn file could not pass for a whole one.
  return R"({"name":")" + std::string(static_cast<std::size_t>(n % 97), 'n') +
         R"(","serverUrl":"","token":"t-)" + std::to_string(n) + "\"}";
}

// The number of the record that `bytes` holds whole, or none.
std::optional<long> whole_record(const std::string& bytes) {
  const auto plain = dpapi_transform(bytes, ProtectDirection::Unprotect);
  if (!plain) return std::nullopt;
  const auto at = plain->find("\"token\":\"t-");
  if (at == std::string::npos) return std::nullopt;
  const long n = std::strtol(plain->c_str() + at + 11, nullptr, 10);
  const std::string expected =
      std::string(R"({"origin":")") + kOrigin + R"(","registration":)" + record(n) + "}";
  if (*plain != expected) return std::nullopt;
  return n;
}

// Each kill lands at a chosen moment of a save: the saving child stops there and says so,
// and only then is it killed. The moments take turns, each after a few whole saves.
TEST(RegistrationCrashSafety, KilledSavesLeaveTheOldOrTheNewRecord) {
  test::PrivateHome home;
  const fs::path file = home.data_dir() / "registration.dat";
  const fs::path temp = home.data_dir() / "registration.dat.tmp";
  ASSERT_TRUE(save_registration(kOrigin, record(0)));

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> whole_saves(0, 3);
  const ReplaceStep moments[] = {ReplaceStep::Opened, ReplaceStep::Written, ReplaceStep::Flushed,
                                 ReplaceStep::Renamed, ReplaceStep::Done};

  long last_seen = 0;
  constexpr int kKills = 100;
  for (int kill = 0; kill < kKills; ++kill) {
    const ReplaceStep moment = moments[kill % std::size(moments)];
    const int before = whole_saves(random);
    SCOPED_TRACE("kill " + std::to_string(kill) + " at moment " +
                 std::to_string(static_cast<int>(moment)) + " after " + std::to_string(before) +
                 " whole saves");
    const long first = last_seen + 1;
    int stopped[2];
    ASSERT_EQ(::pipe(stopped), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(stopped[0]);
      long saving = first;
      const ReplaceStepObserver stop_at_the_moment = [&](ReplaceStep step) {
        if (saving - first != before || step != moment) return;
        const char byte = 'k';
        if (::write(stopped[1], &byte, 1) != 1) ::_exit(4);
        for (;;) ::pause();
      };
      for (;; ++saving) {
        if (!save_registration(kOrigin, record(saving), stop_at_the_moment)) ::_exit(3);
      }
    }
    ::close(stopped[1]);
    char byte = 0;
    const bool reached = ::read(stopped[0], &byte, 1) == 1;
    ::close(stopped[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(reached && WIFSIGNALED(status)) << "the saving child failed on its own";

    // Up to the rename the old record stays; from then on the new one is in place.
    const long cut = first + before;
    const bool renamed = moment == ReplaceStep::Renamed || moment == ReplaceStep::Done;
    const long expected = renamed ? cut : (before > 0 ? cut - 1 : last_seen);
    ASSERT_TRUE(fs::exists(file)) << "missing";
    const auto n = whole_record(test::read_text(file));
    ASSERT_TRUE(n.has_value()) << "torn";
    EXPECT_EQ(*n, expected);
    EXPECT_EQ(fs::exists(temp), !renamed);
    ASSERT_EQ(load_registration(kOrigin), record(*n));
    last_seen = *n;
  }
}

}  // namespace
}  // namespace orvane
