// The first window of a start, from the setup hook, on the real window shell.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <ostream>
#include <string>
#include <thread>

#include "common/server_file.h"
#include "terminal/startup/bootstrap.h"
#include "terminal_shell_fixture.h"

namespace orvane::test {
namespace {

// A saved address whose server is healthy is a direct path: a main window that cannot be
// opened there is said on standard error, and the program is asked to end with 0.
TEST_F(TerminalShellTest, ADirectStartThatCannotOpenTheMainWindowSaysSoAndExits) {
  ASSERT_TRUE(shell::WindowBuilder(handle(), "main", shell::WindowUrl::app("splash.html")).build());
  ASSERT_TRUE(save_server_url(server_url().href()).has_value());
  testing::internal::CaptureStderr();
  EXPECT_TRUE(bootstrap_terminal(handle()).has_value());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "terminal bootstrap failed: a window labelled \"main\" already exists\n");
  EXPECT_EQ(exit_requests_, (std::vector<std::optional<int>>{0}));
  EXPECT_FALSE(has_window("splash"));
}

// A saved address whose server is slow to answer the first health check: while it is awaited
// the loop goes on turning, nothing shows, and that one answer decides the first window.
struct SlowFirstAnswer {
  const char* name;
  int status;
  const char* first_window;
  const char* absent_window;
  const char* shown_title;
  bool only_check;  // no waiter follows, so this answer is the only health check
};

void PrintTo(const SlowFirstAnswer& answer, std::ostream* out) { *out << answer.name; }

class SlowFirstAnswerTest : public TerminalShellTest,
                            public testing::WithParamInterface<SlowFirstAnswer> {};

TEST_P(SlowFirstAnswerTest, NothingShowsBeforeItAndItDecidesTheFirstWindow) {
  const SlowFirstAnswer answer = GetParam();
  struct Seen {
    bool spare = false;
    std::size_t shell_windows = 0;
    std::size_t shown_windows = 0;
  };
  std::optional<Seen> during;  // written by the main thread's tasks, read after the answer
  std::atomic<int> health_checks{0};
  // The first answer comes once the main thread, waiting beside the loop, holds the web view
  // it starts early for the first window; tasks posted to it look around meanwhile.
  server_.route("/api/health", [&](const test::RecordedRequest&) {
    if (health_checks.fetch_add(1) != 0) return Reply::text(answer.status, "");
    for (int look = 0; look < 30000; ++look) {
      std::promise<Seen> looked;
      auto seen = looked.get_future();
      const Status posted = handle().run_on_main_thread([&, app = handle()] {
        looked.set_value({shell::testing::holds_spare_web_view(app), app.windows().size(),
                          Display::x().windows().size()});
      });
      if (!posted || seen.wait_for(30s) != std::future_status::ready) break;
      during = seen.get();
      if (during->spare) break;
      std::this_thread::sleep_for(1ms);
    }
    return Reply::text(answer.status, "");
  });
  ASSERT_TRUE(save_server_url(server_url().href()).has_value());
  const std::size_t shown_before = Display::x().windows().size();

  EXPECT_TRUE(bootstrap_terminal(handle()).has_value());
  ASSERT_TRUE(during.has_value()) << "the loop stood still during the check";
  EXPECT_TRUE(during->spare);
  EXPECT_EQ(during->shell_windows, 0u);
  EXPECT_EQ(during->shown_windows, shown_before);

  EXPECT_TRUE(has_window(answer.first_window));
  EXPECT_FALSE(has_window(answer.absent_window));
  EXPECT_EQ(handle().windows().size(), 1u);
  EXPECT_FALSE(shell::testing::holds_spare_web_view(handle()));
  EXPECT_TRUE(exit_requests_.empty());
  // The window shows its page, once, in the web process that started during the check.
  EXPECT_TRUE(wait([&] { return Display::x().count(answer.shown_title) == 1; })) << answer.shown_title;
  EXPECT_EQ(Display::x().windows().size(), shown_before + 1);
  if (answer.only_check) {
    EXPECT_EQ(health_checks.load(), 1);
    const auto requests = server_.requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path() == "/"; }), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SlowFirstAnswerTest,
    testing::Values(SlowFirstAnswer{"Healthy", 204, "main", "splash", "Shop", true},
                    SlowFirstAnswer{"Unhealthy", 503, "splash", "main", "Orvane", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::test
