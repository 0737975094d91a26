#include <gtest/gtest.h>

#include <algorithm>

#include "host/print_host.h"
#include "host_test_env.h"
#include "registration/registration.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kRecord = R"({"name":"","serverUrl":"","token":"tok"})";

// A 5 ms poll keeps the host's start and stop quick to observe.
SupervisorTimings quick_timings() {
  SupervisorTimings quick;
  quick.poll = 5ms;
  return quick;
}

class ClearRegistrationTest : public testing::Test {
 protected:
  fs::path file() const { return home_.data_dir() / "registration.dat"; }

  // Starts the stand-in and answers its pid once it runs.
  pid_t start_host() {
    host_.print_host().start(Url::parse("http://127.0.0.1:5199/").value_or(Url()), kRecord, "0.8.2");
    EXPECT_TRUE(host_.wait_for_run(1));
    EXPECT_TRUE(test::wait_until([this] { return host_.print_host().running(); }));
    return host_.pid_of(1);
  }
  // Gives the index of the first log line equal to message, or -1 when there is none; a larger
  // index means a later line.
  std::ptrdiff_t position(const std::string& message) const {
    const auto lines = home_.log_messages();
    const auto it = std::find(lines.begin(), lines.end(), message);
    return it == lines.end() ? -1 : it - lines.begin();
  }

  test::PrivateHome home_;
  // Declared after home_ because its folder lies under home_'s root, and members are built in
  // declaration order.
  test::FakeHostFolder host_{home_.root() / "app", quick_timings()};
};

TEST_F(ClearRegistrationTest, WithoutAFileItOnlyLogs) {
  EXPECT_TRUE(clear_registration("Ctrl+Shift+S", &host_.print_host()));
  EXPECT_EQ(home_.log_messages(), std::vector<std::string>{"registration cleared (Ctrl+Shift+S)"});
}

TEST_F(ClearRegistrationTest, StopsThePrintHostBeforeDeletingTheFile) {
  ASSERT_TRUE(save_registration("http://127.0.0.1:5199", kRecord));
  const pid_t pid = start_host();
  EXPECT_TRUE(clear_registration("the SPA unpaired", &host_.print_host()));
  EXPECT_TRUE(test::process_gone(pid));
  EXPECT_FALSE(fs::exists(file()));
  const auto stopped = position("host: print host stopped");
  ASSERT_GE(stopped, 0);
  EXPECT_GT(position("registration cleared (the SPA unpaired)"), stopped);
}

TEST_F(ClearRegistrationTest, FileThatCannotBeDeletedIsAnErrorAfterTheStop) {
  // A folder with something inside stands where the file should be, so deleting it fails with
  // "Directory not empty".
  fs::create_directories(file() / "in-the-way");
  const pid_t pid = start_host();
  const auto cleared = clear_registration("the server URL changed", &host_.print_host());
  ASSERT_FALSE(cleared.has_value());
  EXPECT_EQ(cleared.error().message, "could not clear the registration: Directory not empty");
  EXPECT_TRUE(test::process_gone(pid));
  const auto stopped = position("host: print host stopped");
  ASSERT_GE(stopped, 0);
  EXPECT_GT(position("ERROR: could not delete registration.dat (the server URL changed): "
                     "Directory not empty"),
            stopped);
  EXPECT_EQ(position("registration cleared (the server URL changed)"), -1);
  EXPECT_TRUE(fs::exists(file() / "in-the-way"));
}

TEST_F(ClearRegistrationTest, WithoutAFolderItStillStopsThePrintHostAndSucceeds) {
  const pid_t pid = start_host();
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  // With neither variable set there is no folder to delete from, yet the host is still stopped.
  EXPECT_TRUE(clear_registration("Ctrl+Shift+S", &host_.print_host()));
  EXPECT_TRUE(test::process_gone(pid));
}

}  // namespace
}  // namespace orvane
