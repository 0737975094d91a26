#include <gtest/gtest.h>

#include "config/built_in_updater_settings.h"
#include "update/updater_settings.h"

namespace orvane {
namespace {

using nlohmann::json;

TEST(BuiltInUpdaterSettings, HoldsExactlyTheFiveMembers) {
  json settings = built_in_updater_settings();
  ASSERT_TRUE(settings.is_object());
  std::vector<std::string> keys;
  for (const auto& [key, value] : settings.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"_comment", "dangerous-insecure-transport-protocol",
                                            "endpoints", "pubkey", "windows"}));

  EXPECT_TRUE(settings["_comment"].is_string());
  EXPECT_FALSE(settings["_comment"].get<std::string>().empty());
  EXPECT_EQ(settings["dangerous-insecure-transport-protocol"], json(true));
  EXPECT_EQ(settings["endpoints"], json::array());
  EXPECT_EQ(settings["windows"],
            json::parse(R"({"install-mode":"basicUi","installer-args":["/VERYSILENT",
                           "/SUPPRESSMSGBOXES","/NORESTART","/CLOSEAPPLICATIONS",
                           "/RELAUNCH=1"]})"));
}

TEST(BuiltInUpdaterSettings, PublicKeyIsTheBuildSetting) {
  json settings = built_in_updater_settings();
  ASSERT_TRUE(settings["pubkey"].is_string());
  EXPECT_EQ(settings["pubkey"].get<std::string>(), ORVANE_TEST_UPDATER_PUBKEY);
}

TEST(BuiltInUpdaterSettings, WritesCompactlyWithSortedKeys) {
  std::string text = built_in_updater_settings().dump();
  EXPECT_EQ(text.find('\n'), std::string::npos);
  size_t comment = text.find("\"_comment\"");
  size_t flag = text.find("\"dangerous-insecure-transport-protocol\":true");
  size_t endpoints = text.find("\"endpoints\":[]");
  size_t pubkey = text.find("\"pubkey\":");
  size_t windows = text.find("\"windows\":{\"install-mode\":\"basicUi\",\"installer-args\":");
  EXPECT_EQ(comment, 1u);
  EXPECT_LT(comment, flag);
  EXPECT_LT(flag, endpoints);
  EXPECT_LT(endpoints, pubkey);
  EXPECT_LT(pubkey, windows);
  EXPECT_NE(windows, std::string::npos);
}

TEST(BuiltInUpdaterSettings, TheUpdaterFacilityReadsThem) {
  auto read = UpdaterSettings::parse(built_in_updater_settings());
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->pubkey, ORVANE_TEST_UPDATER_PUBKEY);
  EXPECT_TRUE(read->dangerous_insecure_transport_protocol);
  EXPECT_TRUE(read->endpoints.empty());
  EXPECT_EQ(read->install_mode, InstallMode::BasicUi);
  EXPECT_EQ(read->installer_args,
            (std::vector<std::string>{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
                                      "/CLOSEAPPLICATIONS", "/RELAUNCH=1"}));
  // The plain-HTTP manifest address the self-update sets at run time passes.
  EXPECT_TRUE(check_endpoint_schemes(
      {*Url::parse("http://192.168.1.10:5199/api/terminal-update/latest.json")},
      read->dangerous_insecure_transport_protocol));
}

}  // namespace
}  // namespace orvane
