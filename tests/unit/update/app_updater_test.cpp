// The self-update reached through an application handle, as the terminal calls it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host_test_env.h"
#include "shell/app.h"
#include "shell/updater_facility.h"
#include "support/stand_in_app.h"
#include "support/test_http_server.h"
#include "update/check.h"
#include "update/schedule.h"
#include "update_test_env.h"

namespace orvane {
namespace {

using test::Reply;

shell::AppHandle app_with(nlohmann::json updater_settings, std::string version = "0.8.2",
                          bool with_facility = true) {
  shell::AppContext context;
  context.package.version = std::move(version);
  context.facility_settings.emplace(std::string(shell::UpdaterFacility::kName),
                                    std::move(updater_settings));
  std::vector<std::shared_ptr<shell::Facility>> facilities;
  if (with_facility) facilities.push_back(std::make_shared<shell::UpdaterFacility>());
  return test::stand_in_app(std::move(context), std::move(facilities));
}

class UpdateThroughTheApp : public ::testing::Test {
 protected:
  UpdateThroughTheApp() {
    server_.route("/api/terminal-update/latest.json",
                  Reply::json(test::release_json(
                      "0.9.0", server_.url("/installer"),
                      test::base64_encode(key_.sign("x", test::signed_file_comment("0.9.0"))))));
  }
  Url address() const { return *Url::parse(server_.url("/")); }

  test::PrivateHome home_;
  test::MinisignTool key_;
  test::TestHttpServer server_;
  UpdateChecker checker_;
};

TEST_F(UpdateThroughTheApp, TheFacilityGivesABuilderFromTheApplication) {
  const auto app = app_with(test::updater_settings_with(key_.public_key_base64()));
  EXPECT_EQ(checker_.check_and_install(app, address(), false), UpdateOutcome::Deferred("0.9.0"));
  checker_.run_check(app, address(), false);
  EXPECT_EQ(home_.log_messages(),
            std::vector<std::string>{"terminal update 0.9.0 available; deferred to the "
                                     "maintenance window"});

  auto builder = updater_builder(app);
  ASSERT_TRUE(builder.has_value());
  ASSERT_TRUE(
      builder->set_endpoints({*Url::parse(server_.url("/api/terminal-update/latest.json"))}));
  auto update = builder->build()->check();
  ASSERT_TRUE(update.has_value() && update->has_value());
  EXPECT_EQ((*update)->current_version, "0.8.2");
}

TEST_F(UpdateThroughTheApp, TheRunningVersionIsThePackageVersion) {
  const auto app = app_with(test::updater_settings_with(key_.public_key_base64()), "0.9.0");
  EXPECT_EQ(checker_.check_and_install(app, address(), false), UpdateOutcome::NoUpdate());
  const auto broken = app_with(test::updater_settings_with(key_.public_key_base64()), "0.9");
  EXPECT_EQ(checker_.check_and_install(broken, address(), false).kind, UpdateOutcome::Kind::Failed);
}

TEST_F(UpdateThroughTheApp, AnAppWithoutTheFacilityFailsTheCheck) {
  const auto app = app_with(test::updater_settings_with(key_.public_key_base64()), "0.8.2",
                            /*with_facility=*/false);
  EXPECT_EQ(checker_.check_and_install(app, address(), false),
            UpdateOutcome::Failed("the updater facility is not registered"));
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace orvane
