#include <gtest/gtest.h>

#include "config/app_permissions.h"
#include "shell/authority.h"
#include "terminal/page_commands/dispatch.h"

namespace orvane {
namespace {

using shell::CallSite;

constexpr const char* kFullScreen = "core:window|set_fullscreen";

CallSite embedded(const char* window, const char* page = "setup.html") {
  return {window, true, *Url::parse(std::string("orvane://localhost/") + page)};
}

CallSite remote(const char* window, const char* url) { return {window, false, *Url::parse(url)}; }

shell::Capability default_remote(const std::string& origin) {
  shell::Capability capability;
  capability.identifier = "default-remote";
  capability.windows = {"main"};
  capability.remote_urls = {origin + "/*"};
  capability.permissions = {"allow-terminal-registration-set", "allow-terminal-exit"};
  return capability;
}

TEST(AppPermissionsTest, ManifestHasAnAllowAndADenyPerCommand) {
  struct Row {
    const char* identifier;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
  };
  const Row rows[] = {
      {"allow-submit-server-url", {"submit_server_url"}, {}},
      {"deny-submit-server-url", {}, {"submit_server_url"}},
      {"allow-terminal-exit", {"terminal_exit"}, {}},
      {"deny-terminal-exit", {}, {"terminal_exit"}},
      {"allow-terminal-registration-set", {"terminal_registration_set"}, {}},
      {"deny-terminal-registration-set", {}, {"terminal_registration_set"}},
  };
  shell::Manifest manifest = app_manifest(program_page_command_names());
  EXPECT_EQ(manifest.permissions.size(), std::size(rows));
  EXPECT_TRUE(manifest.sets.empty());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.identifier);
    auto it = manifest.permissions.find(row.identifier);
    ASSERT_NE(it, manifest.permissions.end());
    EXPECT_EQ(it->second.identifier, row.identifier);
    EXPECT_EQ(it->second.allow, row.allow);
    EXPECT_EQ(it->second.deny, row.deny);
  }
}

TEST(AppPermissionsTest, StaticGrantsAreTheFullScreenSetterAndSubmitServerUrl) {
  auto acl = build_access_control(program_page_command_names());
  ASSERT_TRUE(acl) << acl.error().message;
  EXPECT_TRUE(acl->app_has_manifest);
  EXPECT_TRUE(acl->manifests.contains(std::string(shell::kAppManifest)));
  EXPECT_TRUE(acl->manifests.contains("core:window"));

  const shell::Grant expected{{"main", "setup"}, true, {}};
  std::map<std::string, std::vector<shell::Grant>> allowed = {{kFullScreen, {expected}},
                                                              {"submit_server_url", {expected}}};
  EXPECT_EQ(acl->grants.allowed, allowed);
  EXPECT_TRUE(acl->grants.denied.empty());
}

struct CallCase {
  const char* command;
  CallSite site;
  bool allowed;
};

void expect_calls(const shell::Authority& authority, const std::vector<CallCase>& cases) {
  for (const CallCase& c : cases) {
    EXPECT_EQ(authority.allows(c.command, c.site), c.allowed)
        << c.command << " from window \"" << c.site.window << "\" page "
        << (c.site.url ? c.site.url->href() : "-");
  }
}

const char* kServerPage = "http://127.0.0.1:5199/sale?x=1#top";

TEST(AppPermissionsTest, BeforeTheRemoteCapabilityOnlyTheEmbeddedPagesHaveGrants) {
  shell::Authority authority(*build_access_control(program_page_command_names()));
  expect_calls(authority, {
                              {"submit_server_url", embedded("setup"), true},
                              {"submit_server_url", embedded("main", "index.html"), true},
                              {kFullScreen, embedded("setup"), true},
                              {kFullScreen, embedded("main"), true},
                              {"submit_server_url", embedded("splash", "splash.html"), false},
                              {kFullScreen, embedded("splash", "splash.html"), false},
                              {"submit_server_url", embedded("customer-display"), false},
                              {"terminal_exit", embedded("setup"), false},
                              {"terminal_registration_set", embedded("setup"), false},
                              {"submit_server_url", remote("main", kServerPage), false},
                              {"terminal_exit", remote("main", kServerPage), false},
                              {"terminal_registration_set", remote("main", kServerPage), false},
                              {"core:window|close", embedded("setup"), false},
                              // Names no manifest holds, the facilities' included.
                              {"no_such_command", embedded("setup"), false},
                              {"plugin:dialog|message", embedded("setup"), false},
                          });
}

TEST(AppPermissionsTest, DefaultRemoteGrantsTheServerPagesInMainTheirTwoCommands) {
  shell::Authority authority(*build_access_control(program_page_command_names()));
  ASSERT_TRUE(authority.add_capability(default_remote("http://127.0.0.1:5199")));
  expect_calls(authority, {
                              {"terminal_exit", remote("main", kServerPage), true},
                              {"terminal_registration_set", remote("main", kServerPage), true},
                              {"terminal_exit", remote("main", "http://127.0.0.1:5199/"), true},
                              {"submit_server_url", remote("main", kServerPage), false},
                              {kFullScreen, remote("main", kServerPage), false},
                              {"terminal_exit", remote("customer-display", kServerPage), false},
                              {"terminal_exit", remote("setup", kServerPage), false},
                              {"terminal_exit", remote("main", "http://127.0.0.1:5200/"), false},
                              {"terminal_exit", remote("main", "https://127.0.0.1:5199/"), false},
                              {"terminal_exit", remote("main", "http://localhost:5199/"), false},
                              // Texts that begin like the pattern but name another origin.
                              {"terminal_exit", remote("main", "http://127.0.0.1:51990/"), false},
                              {"terminal_exit", remote("main", "http://127.0.0.1:5199@evil.test/"),
                               false},
                              {"no_such_command", remote("main", kServerPage), false},
                              {"plugin:updater|check", remote("main", kServerPage), false},
                              {"terminal_exit", embedded("main"), false},
                              {"terminal_exit", embedded("setup"), false},
                              {"terminal_registration_set", embedded("setup"), false},
                              // The static grants stay as they were.
                              {"submit_server_url", embedded("setup"), true},
                          });
}

TEST(AppPermissionsTest, AnUnknownPermissionDoesNotResolve) {
  auto acl = build_access_control(program_page_command_names());
  ASSERT_TRUE(acl);
  shell::Capability capability = default_remote("http://127.0.0.1:5199");
  capability.permissions.push_back("allow-terminal-reboot");
  auto grants = shell::resolve_capability(acl->manifests, capability);
  ASSERT_FALSE(grants);
  EXPECT_EQ(grants.error().message, "unknown permission allow-terminal-reboot");

  shell::Authority authority(*acl);
  EXPECT_FALSE(authority.add_capability(capability));
  expect_calls(authority, {{"terminal_exit", remote("main", kServerPage), false}});
}

TEST(AppPermissionsTest, PermissionNamesAreTheCommandInKebabCase) {
  EXPECT_EQ(permission_name("allow", "terminal_registration_set"),
            "allow-terminal-registration-set");
  EXPECT_EQ(permission_name("deny", "submit_server_url"), "deny-submit-server-url");
}

}  // namespace
}  // namespace orvane
