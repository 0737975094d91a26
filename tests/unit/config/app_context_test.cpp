#include <gtest/gtest.h>

#include <filesystem>

#include "config/app_context.h"
#include "config/built_in_updater_settings.h"
#include "config/identity.h"
#include "config/page_table.h"
#include "terminal/page_commands/dispatch.h"

namespace orvane {
namespace {

TEST(AppContextTest, CarriesTheProductIdentity) {
  auto context = build_app_context(make_embedded_pages(), program_page_command_names());
  ASSERT_TRUE(context) << context.error().message;
  EXPECT_EQ(context->identity.name, "Orvane Terminal");
  EXPECT_EQ(context->identity.version, ORVANE_TEST_PROJECT_VERSION);
  EXPECT_EQ(context->identity.identifier, "com.orvanepos.terminal");

  EXPECT_EQ(context->package.name, "Orvane Terminal");
  EXPECT_EQ(context->package.version, ORVANE_TEST_PROJECT_VERSION);
  EXPECT_EQ(context->package.authors, "");
  EXPECT_FALSE(context->package.description.empty());
  EXPECT_EQ(context->package.package_name, "orvane-pos");
}

TEST(AppContextTest, FacilitySettingsHoldOnlyTheUpdater) {
  auto context = build_app_context(make_embedded_pages(), program_page_command_names());
  ASSERT_TRUE(context);
  ASSERT_EQ(context->facility_settings.size(), 1u);
  EXPECT_EQ(context->facility_settings.at("updater"), built_in_updater_settings());
}

TEST(AppContextTest, WindowIconIsSolid2962FF) {
  auto context = build_app_context(make_embedded_pages(), program_page_command_names());
  ASSERT_TRUE(context);
  const shell::WindowIcon& icon = context->icon;
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  for (size_t i = 0; i < icon.rgba.size(); i += 4) {
    ASSERT_EQ(icon.rgba[i], 0x29) << i;
    ASSERT_EQ(icon.rgba[i + 1], 0x62) << i;
    ASSERT_EQ(icon.rgba[i + 2], 0xFF) << i;
    ASSERT_EQ(icon.rgba[i + 3], 0xFF) << i;
  }
}

TEST(AppContextTest, TakesThePageTableAndTheAccessControl) {
  auto context = build_app_context(make_embedded_pages(), program_page_command_names());
  ASSERT_TRUE(context);
  ASSERT_EQ(context->pages.list_pages().size(), 3u);
  EXPECT_TRUE(context->pages.find_page("/setup.html"));
  EXPECT_TRUE(context->acl.app_has_manifest);
  EXPECT_TRUE(context->acl.grants.allowed.contains("submit_server_url"));
}

TEST(AppContextTest, BundleIconsExist) {
  for (std::string_view icon : kBundleIcons) {
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(ORVANE_SOURCE_DIR) /
                                                 std::string(icon)))
        << icon;
  }
}

}  // namespace
}  // namespace orvane
