// Saves killed at random moments never leave a torn or missing registration.dat.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "host_test_env.h"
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

TEST(RegistrationCrashSafety, KilledSavesLeaveTheOldOrTheNewRecord) {
  test::PrivateHome home;
  const fs::path file = home.data_dir() / "registration.dat";
  ASSERT_TRUE(save_registration(kOrigin, record(0)));

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment_us(0, 4000);

  long last_seen = 0;
  int cut_mid_save = 0;
  constexpr int kKills = 150;
  for (int kill = 0; kill < kKills; ++kill) {
    const long first = last_seen + 1;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (long n = first;; ++n) {
        if (!save_registration(kOrigin, record(n))) ::_exit(3);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(moment_us(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child failed on its own";
    if (fs::exists(home.data_dir() / "registration.dat.tmp")) ++cut_mid_save;

    ASSERT_TRUE(fs::exists(file)) << "missing after kill " << kill;
    const auto n = whole_record(test::read_text(file));
    ASSERT_TRUE(n.has_value()) << "torn after kill " << kill;
    // Either nothing new was saved (the old record) or one of this child's records.
    ASSERT_TRUE(*n == last_seen || *n >= first) << "kill " << kill << " record " << *n;
    last_seen = *n;
    ASSERT_EQ(load_registration(kOrigin), record(*n));
  }
  EXPECT_GT(cut_mid_save, 0) << "no kill landed inside a save";
}

}  // namespace
}  // namespace orvane
