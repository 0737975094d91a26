// The self-update reached through an application handle, as the terminal calls it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host_test_env.h"
#include "shell/app.h"
#include "shell/detail/app_core.h"
#include "shell/updater_facility.h"
#include "support/test_http_server.h"
#include "terminal_update/update_check.h"
#include "terminal_update/update_schedule.h"
#include "update_test_env.h"

namespace orvane {
namespace {

using test::Reply;

// An application without windows or an event loop: what the update checks use of it.
class StandInCore : public shell::detail::AppCore {
 public:
  StandInCore(shell::AppContext context, std::vector<std::shared_ptr<shell::Facility>> facilities)
      : context_(std::move(context)),
        authority_(shell::AccessControl{}),
        facilities_(std::move(facilities)) {}

  const shell::AppContext& context() const override { return context_; }
  const std::vector<std::string>& args() const override { return args_; }
  Status run_on_main_thread(std::function<void()> task) override {
    task();
    return {};
  }
  bool on_main_thread() const override { return true; }
  bool request_exit(int, bool) override { return false; }
  void cleanup() override { ++cleanups; }
  [[noreturn]] void exit_now(int) override { std::abort(); }
  [[noreturn]] void restart_now() override { std::abort(); }
  std::optional<shell::Window> window(std::string_view) override { return std::nullopt; }
  std::vector<shell::Window> windows() override { return {}; }
  Result<std::vector<shell::Monitor>> monitors() override { return std::vector<shell::Monitor>{}; }
  Status add_capability(const shell::Capability&) override { return {}; }
  const shell::Authority& authority() const override { return authority_; }
  const std::vector<std::shared_ptr<shell::Facility>>& facilities() const override {
    return facilities_;
  }
  bool loop_ended() const override { return false; }
  bool exiting() const override { return false; }
  Result<std::optional<shell::Monitor>> monitor_of(const shell::Window&) override {
    return std::nullopt;
  }
  const shell::CommandHandler& command_handler() const override { return handler_; }
  Status start(shell::RunEventCallback) override { return {}; }
  int run_until_exit() override { return 0; }
  void watch_exit_signals() override {}
  [[noreturn]] void finish() override { std::abort(); }
  Result<shell::Window> build_window(shell::detail::WindowSettings) override {
    return fail("no windows here");
  }

  std::vector<std::string> args_ = {"/opt/orvane/orvane-terminal"};
  int cleanups = 0;

 private:
  shell::AppContext context_;
  shell::Authority authority_;
  std::vector<std::shared_ptr<shell::Facility>> facilities_;
  shell::CommandHandler handler_;
};

shell::AppHandle app_with(nlohmann::json updater_settings, std::string version = "0.8.2",
                          bool with_facility = true) {
  shell::AppContext context;
  context.package.version = std::move(version);
  context.facility_settings.emplace(std::string(shell::UpdaterFacility::kName),
                                    std::move(updater_settings));
  std::vector<std::shared_ptr<shell::Facility>> facilities;
  if (with_facility) facilities.push_back(std::make_shared<shell::UpdaterFacility>());
  return shell::AppHandle(std::make_shared<StandInCore>(std::move(context), std::move(facilities)));
}

class UpdateThroughTheApp : public ::testing::Test {
 protected:
  UpdateThroughTheApp() {
    server_.route("/api/terminal-update/latest.json",
                  Reply::json(test::release_json(
                      "0.9.0", server_.url("/installer"),
                      testing::base64_encode(key_.sign("x", test::signed_file_comment("0.9.0"))))));
  }
  Url address() const { return *Url::parse(server_.url("/")); }

  test::PrivateHome home_;
  testing::MinisignTool key_;
  test::TestHttpServer server_;
};

TEST_F(UpdateThroughTheApp, TheFacilityGivesABuilderFromTheApplication) {
  const auto app = app_with(test::updater_settings_with(key_.public_key_base64()));
  EXPECT_EQ(check_and_install_update(app, address(), false), UpdateOutcome::Deferred("0.9.0"));
  run_update_check(app, address(), false);
  EXPECT_EQ(home_.log_messages(),
            std::vector<std::string>{"terminal update 0.9.0 available; deferred to the "
                                     "maintenance window"});

  auto builder = shell::updater_builder(app);
  ASSERT_TRUE(builder.has_value());
  ASSERT_TRUE(
      builder->set_endpoints({*Url::parse(server_.url("/api/terminal-update/latest.json"))}));
  auto update = builder->build()->check();
  ASSERT_TRUE(update.has_value() && update->has_value());
  EXPECT_EQ((*update)->current_version, "0.8.2");
}

TEST_F(UpdateThroughTheApp, TheRunningVersionIsThePackageVersion) {
  const auto app = app_with(test::updater_settings_with(key_.public_key_base64()), "0.9.0");
  EXPECT_EQ(check_and_install_update(app, address(), false), UpdateOutcome::NoUpdate());
  const auto broken = app_with(test::updater_settings_with(key_.public_key_base64()), "0.9");
  EXPECT_EQ(check_and_install_update(broken, address(), false).kind, UpdateOutcome::Kind::Failed);
}

TEST_F(UpdateThroughTheApp, AnAppWithoutTheFacilityFailsTheCheck) {
  const auto app = app_with(test::updater_settings_with(key_.public_key_base64()), "0.8.2",
                            /*with_facility=*/false);
  EXPECT_EQ(check_and_install_update(app, address(), false),
            UpdateOutcome::Failed("the updater facility is not registered"));
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace orvane
