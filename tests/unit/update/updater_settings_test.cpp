/*
 * Checks UpdaterSettings::parse on JSON settings. The shape updater_settings_with builds must be
 * read field by field, and a minimal object must fall back to defaults. A table of malformed
 * objects must each be refused with a message that contains the named fragment.
 */
#include "update/updater_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update_test_env.h"

namespace orvane {
namespace {

using json = nlohmann::json;

TEST(UpdaterSettingsReader, ReadsTheCompiledInShape) {
  auto settings = UpdaterSettings::parse(test::updater_settings_with("a2V5"));
  ASSERT_TRUE(settings.has_value()) << settings.error().message;
  EXPECT_EQ(settings->pubkey, "a2V5");
  EXPECT_TRUE(settings->dangerous_insecure_transport_protocol);
  EXPECT_TRUE(settings->endpoints.empty());
  EXPECT_EQ(settings->install_mode, InstallMode::BasicUi);
  EXPECT_EQ(settings->installer_args,
            (std::vector<std::string>{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
                                      "/CLOSEAPPLICATIONS", "/RELAUNCH=1"}));
}

TEST(UpdaterSettingsReader, DefaultsAndEndpoints) {
  auto settings = UpdaterSettings::parse(
      json{{"pubkey", " k "}, {"endpoints", {"https://a.example/x.json", "http://b/"}}, {"x", 1}});
  ASSERT_TRUE(settings.has_value()) << settings.error().message;
  EXPECT_EQ(settings->pubkey, " k ");
  EXPECT_FALSE(settings->dangerous_insecure_transport_protocol);
  ASSERT_EQ(settings->endpoints.size(), 2u);
  EXPECT_EQ(settings->endpoints[0].href(), "https://a.example/x.json");
  EXPECT_EQ(settings->install_mode, InstallMode::Passive);
  EXPECT_TRUE(settings->installer_args.empty());
}

TEST(UpdaterSettingsReader, RefusesSettingsOfTheWrongShape) {
  struct Case {
    json settings;
    std::string fault;
  };
  // Each case past the pubkey ones carries a string pubkey, so the fault reported is the one of
  // the later field under test.
  const std::vector<Case> cases = {
      {json::array(), "not a JSON object"},
      {json(), "not a JSON object"},
      {json::object(), "missing field `pubkey`"},
      {json{{"endpoints", json::array()}}, "missing field `pubkey`"},
      {json{{"pubkey", 5}}, "`pubkey` is not a string"},
      {json{{"pubkey", ""}, {"dangerous-insecure-transport-protocol", "yes"}}, "is not a boolean"},
      {json{{"pubkey", ""}, {"endpoints", "https://a/"}}, "`endpoints` is not an array"},
      {json{{"pubkey", ""}, {"endpoints", {1}}}, "non-string"},
      {json{{"pubkey", ""}, {"endpoints", {"not a url"}}}, "not a URL"},
      {json{{"pubkey", ""}, {"windows", 1}}, "`windows` is not an object"},
      {json{{"pubkey", ""}, {"windows", {{"install-mode", "loud"}}}},
       "unknown `windows.install-mode`"},
      {json{{"pubkey", ""}, {"windows", {{"installer-args", {"/A", 2}}}}}, "non-string"},
  };
  for (const auto& c : cases) {
    auto settings = UpdaterSettings::parse(c.settings);
    ASSERT_FALSE(settings.has_value()) << c.settings.dump();
    // Only a fragment must appear, so "non-string" covers both the endpoints entry 1 and the
    // installer-args entry 2.
    EXPECT_NE(settings.error().message.find(c.fault), std::string::npos)
        << c.settings.dump() << ": " << settings.error().message;
  }
}

}  // namespace
}  // namespace orvane
